#include "app/qt/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCryptographicHash>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaMethod>
#include <QMimeData>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShowEvent>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <string_view>
#include <utility>

#include "app/action_record.h"
#include "app/command_table.h"
#include "app/commands.h"
#include "app/contact_sheet.h"
#include "app/control_ids.h"
#include "app/dispatch.h"
#include "app/level_boxes.h"
#include "app/pixel_explanation.h"
#include "app/program.h"
#include "app/qt/contact_sheet_dialog.h"
#include "app/qt/helptexts.h"
#include "app/qt/presetlist.h"
#include "app/qt/surfaceimage.h"
#include "app/qt/textdialog.h"
#include "dither/score.h"
#include "picture/picture_file.h"

namespace tramelle {

enum class ControlKind { kLabel, kNumberBox, kRadioButton, kPushButton };

// One control of the panel: client coordinates of its top-left corner, its
// size, its id and its initial text.
struct ControlRow {
  ControlKind kind;
  std::u16string_view text;
  int x, y, width, height, id;
};

namespace {

using enum ControlKind;

constexpr QRect kOuterRect(0, 0, 850, 460);
constexpr QRect kPresetListRect(700, 27, 120, 250);  // height with the list dropped down

// The labels, boxes and radio buttons, created before the push buttons.
constexpr ControlRow kSettingRows[] = {
    {kLabel, u"  RED", 500, 5, 50, 20, 2001},
    {kLabel, u"GREEN", 550, 5, 50, 20, 2002},
    {kLabel, u" BRUE", 600, 5, 50, 20, 2003},
    {kLabel, u"階調", 420, 30, 50, 20, 2004},
    {kNumberBox, u"2", 500, 30, 50, 20, kRedLevelBox},
    {kNumberBox, u"2", 550, 30, 50, 20, kGreenLevelBox},
    {kNumberBox, u"2", 600, 30, 50, 20, kBlueLevelBox},
    {kLabel, u"正方行列サイズ(3,6または2のべき乗 2～32)", 420, 90, 340, 20, 2004},
    {kNumberBox, u"2", 760, 90, 50, 20, kMatrixSizeBox},
    {kRadioButton, u"白黒変換平均", 420, 120, 120, 20, kEqualWeightRadio},
    {kRadioButton, u"白黒変換緑強調", 560, 120, 140, 20, kGreenEmphasisRadio},
};

constexpr ControlRow kButtonRows[] = {
    {kPushButton, u"ディザリング", 420, 150, 180, 30, kOrderedDitherCommand},
    {kPushButton, u"単色ディザリング", 600, 150, 180, 30, kMonochromeDitherCommand},
    {kPushButton, u"4×4 cluster dot", 420, 180, 180, 30, kClusterDot4Command},
    {kPushButton, u"8×8 cluster dot", 600, 180, 180, 30, kClusterDot8Command},
    {kPushButton, u"Ordered", 510, 210, 90, 30, kRandomMatrixCommand},
    {kPushButton, u"Select 3×3", 600, 210, 90, 30, kSupercellSelect3Command},
    {kPushButton, u"無作為", 420, 210, 90, 30, kWhiteNoiseCommand},
    {kPushButton, u"Select 2×2", 690, 210, 90, 30, kSupercellSelect2Command},
    {kPushButton, u"Dither Tile size=5", 420, 240, 180, 30, kDiagonalTile5Command},
    {kPushButton, u"Dither Tile size=8", 600, 240, 180, 30, kDiagonalTile8Command},
    {kPushButton, u"Supercell dithering", 420, 270, 180, 30, kCombiScreenCommand},
    {kPushButton, u"Modified Random", 600, 270, 180, 30, kModifiedRandomCommand},
    {kPushButton, u"行列確認", 420, 300, 140, 30, kThresholdViewCommand},
    {kPushButton, u"白黒画像変換", 560, 300, 140, 30, kGreyPictureCommand},
    {kPushButton, u"元画像表示", 700, 300, 100, 30, kShowSourceCommand},
    {kPushButton, u"簡略形行列確認", 420, 330, 140, 30, kIndexViewCommand},
    {kPushButton, u"Supercell確認", 560, 330, 140, 30, kSupercellViewCommand},
};

constexpr ControlRow kNoteRows[] = {
    {kLabel, u"単色のとき階調が異なると色が付いてしまいます。", 420, 60, 400, 20, 2004},
    {kLabel, u"ディザリング後，行列確認ができます。\n無作為～Dither Tileでは行列確認できません。",
     420, 370, 400, 60, 2004},
};

QString ToQString(std::u16string_view text) { return QStringView(text).toString(); }

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The classic canvas area; the view keeps its margins when it grows.
constexpr QRect kClassicView(10, 10, 400, 400);

// The wheel scrolls by this many window pixels a notch.
constexpr int kWheelStep = 48;

const QString kPictureFilter = QStringLiteral(
    "Pictures (*.png *.jpg *.jpeg *.bmp *.ppm *.PNG *.JPG *.JPEG *.BMP *.PPM);;All files (*)");

}  // namespace

MainWindow::MainWindow(QWidget* parent, bool follows_size)
    : QWidget(parent), follows_size_(follows_size) {
  createControls();
  connectCommands();
  createActions();
  setAcceptDrops(true);
  setMouseTracking(true);
  qApp->installEventFilter(this);
}

MainWindow::~MainWindow() {
  qApp->removeEventFilter(this);
  // The list may still report a focus change while the children go, after
  // the program is gone.
  disconnect(preset_list_, nullptr, this, nullptr);
}

// The start-up sequence, step by step; what the user sees first is the
// white canvas beside the panel.
void MainWindow::createControls() {
  setAutoFillBackground(true);
  QPalette background = palette();
  background.setColor(QPalette::Window, Qt::white);
  setPalette(background);

  for (const ControlRow& row : kSettingRows) addControl(row);
  green_emphasis_radio_->setChecked(true);
  for (const ControlRow& row : kButtonRows) addControl(row);
  for (const ControlRow& row : kNoteRows) addControl(row);

  addPresetList();

  program_ = std::make_unique<Program>(*this);  // the canvas white, the picture in the source
  move(kOuterRect.topLeft());
  resize(kOuterRect.size());
  ApplyColourPreset(*this);
  setWindowTitle(QStringLiteral("Tramelle"));
  RequestRepaint();
  // The window, not a box, holds the keyboard focus at first.
  setFocus();
}

void MainWindow::addPresetList() {
  preset_list_ = new PresetList(this);  // item 0 selected, unannounced
  preset_list_->setProperty(kControlIdProperty, kPresetList);
  // The closed list is as high as the style makes it; dropped down it has
  // room for all five items.
  preset_list_->setGeometry(kPresetListRect.x(), kPresetListRect.y(), kPresetListRect.width(),
                            preset_list_->sizeHint().height());
  preset_list_->setToolTip(ControlToolTip(kPresetList));
  // Focus comes by Tab and by a left click (see eventFilter), never by the
  // wheel or another button: each focus change notifies the core.
  preset_list_->setFocusPolicy(Qt::TabFocus);
  controls_.push_back(preset_list_);
  classic_geometry_.push_back(preset_list_->geometry());
}

void MainWindow::addControl(const ControlRow& row) {
  const QString text = ToQString(row.text);
  QWidget* widget = nullptr;
  switch (row.kind) {
    case kLabel: {
      auto* label = new QLabel(text, this);
      label->setTextFormat(Qt::PlainText);  // keeps the leading blanks and the line feed
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      // Labels take no clicks: a right click on one reaches the window and clears the canvas.
      label->setAttribute(Qt::WA_TransparentForMouseEvents);
      widget = label;
      break;
    }
    case kNumberBox: {
      auto* edit = new QLineEdit(text, this);
      edit->setAlignment(Qt::AlignCenter);
      boxes_[static_cast<std::size_t>(row.id - kRedLevelBox)] = edit;
      widget = edit;
      break;
    }
    case kRadioButton: {
      // Radio buttons sharing a parent form one group of their own accord.
      auto* radio = new QRadioButton(text, this);
      if (row.id == kGreenEmphasisRadio) green_emphasis_radio_ = radio;
      widget = radio;
      break;
    }
    case kPushButton:
      widget = new QPushButton(text, this);
      break;
  }
  widget->setGeometry(row.x, row.y, row.width, row.height);
  widget->setProperty(kControlIdProperty, row.id);
  if (row.kind != kLabel) {
    widget->setToolTip(ControlToolTip(row.id));
    widget->setFocusPolicy(Qt::TabFocus);  // a left click gives focus in eventFilter
  }
  controls_.push_back(widget);
  classic_geometry_.push_back(widget->geometry());
}

// Every control notifies the core by id, as its command; only the push
// buttons and the preset list have commands that do anything.
void MainWindow::connectCommands() {
  for (QObject* child : children()) {
    const int id = child->property(kControlIdProperty).toInt();
    if (auto* button = qobject_cast<QAbstractButton*>(child))
      connect(button, &QAbstractButton::clicked, this,
              [this, id] { runCommand(id, kButtonClicked); });
    else if (auto* edit = qobject_cast<QLineEdit*>(child))
      connect(edit, &QLineEdit::textChanged, this, [this, id] { runCommand(id, kBoxChanged); });
  }
  connect(preset_list_, &PresetList::notified, this,
          [this](int code) { runCommand(kPresetList, code); });
}

QAction* MainWindow::addWindowAction(const QString& text, const QList<QKeySequence>& keys) {
  auto* action = new QAction(text, this);
  action->setShortcuts(keys);
  addAction(action);  // the shortcut works with or without a menu bar
  return action;
}

void MainWindow::createActions() {
  WindowActions& a = actions_;
  a.open = addWindowAction(tr("&Open..."), {QKeySequence::Open});
  connect(a.open, &QAction::triggered, this, [this] {
    const QString path =
        QFileDialog::getOpenFileName(this, tr("Open a picture"), {}, kPictureFilter);
    if (!path.isEmpty()) openPicture(path);
  });
  a.load_matrix = addWindowAction(tr("Load &matrix..."), {});
  connect(a.load_matrix, &QAction::triggered, this, [this] {
    const QString path = QFileDialog::getOpenFileName(this, tr("Load a matrix text file"), {},
                                                      tr("Matrix texts (*.txt);;All files (*)"));
    if (!path.isEmpty()) loadMatrix(path);
  });
  a.save_as = addWindowAction(tr("Save &As..."), {QKeySequence::SaveAs, QKeySequence::Save});
  connect(a.save_as, &QAction::triggered, this, [this] {
    QString filter;
    QString path = QFileDialog::getSaveFileName(
        this, tr("Save the canvas"), QStringLiteral("canvas.png"),
        QStringLiteral("PNG (*.png);;BMP (*.bmp);;PPM (*.ppm)"), &filter);
    if (path.isEmpty()) return;
    if (QFileInfo(path).suffix().isEmpty()) path += "." + filter.left(3).toLower();
    saveCanvas(path);
  });
  a.copy = addWindowAction(tr("&Copy"), {QKeySequence::Copy});
  connect(a.copy, &QAction::triggered, this, &MainWindow::copyCanvas);
  a.paste = addWindowAction(tr("&Paste"), {QKeySequence::Paste});
  connect(a.paste, &QAction::triggered, this, &MainWindow::pasteFromClipboard);
  a.copy_command = addWindowAction(tr("Copy as co&mmand"), {QKeySequence(tr("Ctrl+Shift+C"))});
  connect(a.copy_command, &QAction::triggered, this, &MainWindow::copyReplayCommand);
  a.quit = addWindowAction(tr("&Quit"), {QKeySequence(tr("Ctrl+Q"))});
  connect(a.quit, &QAction::triggered, this, [this] { window()->close(); });

  a.zoom_in = addWindowAction(tr("Zoom &in"), {QKeySequence::ZoomIn, QKeySequence(tr("Ctrl+="))});
  connect(a.zoom_in, &QAction::triggered, this, &MainWindow::zoomIn);
  a.zoom_out = addWindowAction(tr("Zoom &out"), {QKeySequence::ZoomOut});
  connect(a.zoom_out, &QAction::triggered, this, &MainWindow::zoomOut);
  a.actual_size = addWindowAction(tr("&Actual size"), {QKeySequence(tr("Ctrl+0"))});
  connect(a.actual_size, &QAction::triggered, this, &MainWindow::actualSize);
  a.fit = addWindowAction(tr("&Fit"), {QKeySequence(tr("Ctrl+9"))});
  connect(a.fit, &QAction::triggered, this, &MainWindow::fitView);
  a.compare = addWindowAction(tr("&Compare with the source (hold \\)"), {});
  a.compare->setCheckable(true);
  connect(a.compare, &QAction::toggled, this, [this](bool on) {
    compare_checked_ = on;
    setComparing(holding_compare_);
  });

  for (const CommandRow& row : CommandTable()) {
    auto* action = new QAction(FromUtf8(row.description), this);
    action->setToolTip(ControlToolTip(row.id));
    action->setData(row.id);
    connect(action, &QAction::triggered, this,
            [this, id = row.id] { runCommand(id, kButtonClicked); });
    a.methods.push_back(action);
  }

  a.linear_light = addWindowAction(tr("&Linear light"), {});
  a.linear_light->setCheckable(true);
  a.linear_light->setToolTip(
      tr("Every threshold method places a value between its two levels by its "
         "linear brightness instead of its sRGB code"));
  connect(a.linear_light, &QAction::toggled, this, &MainWindow::setLinearLight);
  a.serpentine = addWindowAction(tr("&Serpentine error diffusion"), {});
  a.serpentine->setCheckable(true);
  a.serpentine->setToolTip(
      tr("Error diffusion works every other row from the right, its kernel mirrored"));
  connect(a.serpentine, &QAction::toggled, this, &MainWindow::setSerpentine);
  score_timer_ = new QTimer(this);
  score_timer_->setSingleShot(true);
  score_timer_->setInterval(50);
  connect(score_timer_, &QTimer::timeout, this, &MainWindow::emitScore);
  a.compare_all = addWindowAction(tr("Compare &all methods..."), {});
  a.compare_all->setToolTip(
      tr("Every method at the current settings side by side with its score; a click picks one"));
  connect(a.compare_all, &QAction::triggered, this, &MainWindow::compareAllMethods);

  const auto show_text = [this](const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
  };
  a.methods_help = addWindowAction(tr("&Methods explained"), {});
  connect(a.methods_help, &QAction::triggered, this, [this] {
    TextDialog dialog(MethodsHelpText(), this);
    dialog.setWindowTitle(tr("Methods explained"));
    dialog.exec();
  });
  a.keyboard_help = addWindowAction(tr("&Keyboard shortcuts"), {QKeySequence::HelpContents});
  connect(a.keyboard_help, &QAction::triggered, this,
          [show_text] { show_text(tr("Keyboard shortcuts"), KeyboardHelpText()); });
  a.about = addWindowAction(tr("&About Tramelle"), {});
  connect(a.about, &QAction::triggered, this,
          [show_text] { show_text(tr("About Tramelle"), AboutText()); });
}

void MainWindow::runCommand(int id, int code) {
  const Status status = OnCommand(*program_, id, code);
  if (!status.ok()) {
    showRefusal(status);
    return;
  }
  const CommandRow* row = FindCommand(id);
  // The score waits until the canvas is painted, and for a pause in the presses.
  if (row != nullptr && row->kind != CommandKind::kView &&
      isSignalConnected(QMetaMethod::fromSignal(&MainWindow::scoreChanged))) {
    score_timer_->start();
  }
}

// Above this many pixels a score (a few hundred milliseconds per megapixel of
// work, spread over threads) would hold up every press.
constexpr std::size_t kMaxScoredPixels = std::size_t{1} << 22;

void MainWindow::emitScore() {
  if (program_->CanvasSurface.pixel_count() > kMaxScoredPixels) {
    emit scoreChanged(tr("score: picture too large, see tramelle-cli --score"));
    return;
  }
  emit scoreChanged(QString::fromStdString(
      ScoreText(ScoreCanvas(program_->SourceSurface, program_->CanvasSurface))));
}

void MainWindow::setSerpentine(bool on) {
  program_->Serpentine = on;
  if (actions_.serpentine->isChecked() != on) actions_.serpentine->setChecked(on);
}

void MainWindow::compareAllMethods() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  ContactSheet sheet = MakeContactSheet(*program_);
  QApplication::restoreOverrideCursor();
  ContactSheetDialog dialog(std::move(sheet), this);
  int picked = 0;
  connect(&dialog, &ContactSheetDialog::methodPicked, this, [&picked](int id) { picked = id; });
  dialog.exec();
  if (picked != 0) runCommand(picked, kButtonClicked);
}

void MainWindow::showRefusal(const Status& status) {
  // Plain text: a refusal quotes what the user typed, which may look like markup.
  QMessageBox box(QMessageBox::Warning, windowTitle(),
                  QString::fromStdString(status.japanese() + "\n" + status.english()),
                  QMessageBox::Ok, this);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

// Plain text: a file name is shown as it is, whatever it holds.
void MainWindow::showProblem(const QString& text) {
  QMessageBox box(QMessageBox::Warning, window()->windowTitle(), text, QMessageBox::Ok, this);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

QLineEdit* MainWindow::box(int box_id) const {
  const int index = box_id - kRedLevelBox;
  if (index < 0 || index >= static_cast<int>(boxes_.size())) return nullptr;
  return boxes_[static_cast<std::size_t>(index)];
}

std::u16string MainWindow::BoxText(int box_id) const {
  const QLineEdit* edit = box(box_id);
  return edit == nullptr ? std::u16string() : edit->text().toStdU16String();
}

void MainWindow::SetBoxText(int box_id, std::u16string_view text) {
  if (QLineEdit* edit = box(box_id)) edit->setText(ToQString(text));
}

bool MainWindow::IsGreenEmphasisOn() const { return green_emphasis_radio_->isChecked(); }

int MainWindow::SelectedPreset() const { return preset_list_->currentIndex(); }

// A copy in the screen's own pixel format: scaled paints from it are several
// times faster than from a view of the surface.
void MainWindow::RequestRepaint() {
  canvas_ = ToImage(program_->CanvasSurface);
  // The source may have changed too (a new picture, the grey conversion).
  source_ = comparing() ? ToImage(program_->SourceSurface) : QImage();
  updateView();
}

void MainWindow::ShowDialogText(std::u16string_view text) {
  TextDialog dialog(ToQString(text), this);
  dialog.exec();
}

// ---- pictures in and out ----

bool MainWindow::openPicture(const QString& path) {
  const std::string file = QFile::encodeName(QFileInfo(path).absoluteFilePath()).toStdString();
  Surface picture;
  if (const Status status = LoadPictureFile(file, picture); !status.ok()) {
    showProblem(QString::fromStdString(status.english()));
    return false;
  }
  program_->ReplacePicture(std::move(picture));
  program_->Actions.Picture(file);
  picture_file_ = QFileInfo(path).absoluteFilePath();
  runCommand(kShowSourceCommand, kButtonClicked);  // repaints
  emit pictureFileChanged(picture_file_);
  return true;
}

bool MainWindow::openImage(const QImage& image) {
  if (image.isNull()) {
    showProblem(tr("the clipboard holds no picture"));
    return false;
  }
  if (image.width() > kMaxPictureEdge || image.height() > kMaxPictureEdge ||
      static_cast<std::int64_t>(image.width()) * image.height() > kMaxPicturePixels) {
    showProblem(tr("cannot read the pasted picture: %1 x %2 pixels is more than %3 per side or "
                   "%4 in all")
                    .arg(image.width())
                    .arg(image.height())
                    .arg(kMaxPictureEdge)
                    .arg(kMaxPicturePixels));
    return false;
  }
  const Surface surface = ToSurface(image);
  // Named by its content, so that pasting the same picture again reuses it.
  const QByteArray bytes(reinterpret_cast<const char*>(surface.Row(0).data()),
                         static_cast<qsizetype>(surface.pixel_count() * sizeof(ColourWord)));
  const QString digest = QString::fromLatin1(
      QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(16));
  const QString folder =
      QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/pasted");
  QDir().mkpath(folder);
  const QString path = folder + "/pasted-" + digest + ".png";
  if (const Status status = SavePictureFile(surface, QFile::encodeName(path).toStdString());
      !status.ok()) {
    showProblem(
        tr("cannot keep the pasted picture: %1").arg(QString::fromStdString(status.english())));
    return false;
  }
  return openPicture(path);
}

bool MainWindow::loadMatrix(const QString& path) {
  const std::string file = QFile::encodeName(QFileInfo(path).absoluteFilePath()).toStdString();
  if (const Status status = LoadCustomMatrix(*program_, file); !status.ok()) {
    showProblem(QString::fromStdString(status.english()));
    return false;
  }
  program_->Actions.MatrixFile(file);
  emit message(tr("Loaded the matrix of %1; Methods runs it").arg(QDir::toNativeSeparators(path)));
  return true;
}

// Takes effect with the next method, as the boxes do.
void MainWindow::setLinearLight(bool on) {
  program_->LinearLight = on;
  if (actions_.linear_light->isChecked() != on) actions_.linear_light->setChecked(on);
}

bool MainWindow::saveCanvas(const QString& path) {
  if (const Status status =
          SavePictureFile(program_->CanvasSurface, QFile::encodeName(path).toStdString());
      !status.ok()) {
    showProblem(QString::fromStdString(status.english()));
    return false;
  }
  emit message(tr("Saved %1").arg(QDir::toNativeSeparators(path)));
  return true;
}

void MainWindow::copyCanvas() {
  QApplication::clipboard()->setImage(ToImage(program_->CanvasSurface));
  emit message(tr("Copied the canvas"));
}

void MainWindow::pasteFromClipboard() {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  if (data != nullptr && data->hasUrls()) {
    for (const QUrl& url : data->urls()) {
      if (url.isLocalFile()) {
        openPicture(url.toLocalFile());
        return;
      }
    }
  }
  openImage(data != nullptr && data->hasImage() ? qvariant_cast<QImage>(data->imageData())
                                                : QImage());
}

QString MainWindow::replayCommand() const {
  return QString::fromStdString(ReplayCommandLine(program_->Actions));
}

void MainWindow::copyReplayCommand() {
  const QString line = replayCommand();
  QApplication::clipboard()->setText(line);
  emit message(tr("Copied: %1").arg(line));
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls() || event->mimeData()->hasImage()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  const QMimeData* data = event->mimeData();
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) {
      event->acceptProposedAction();
      openPicture(url.toLocalFile());
      return;
    }
  }
  if (data->hasImage()) {
    event->acceptProposedAction();
    openImage(qvariant_cast<QImage>(data->imageData()));
  }
}

// ---- the view ----

void MainWindow::zoomIn() {
  const QPointF centre = QRectF(view_.area()).center();
  if (view_.shrink() > 1) {
    view_.zoomTo(1, centre);
  } else {
    view_.zoomIn(centre);
  }
  updateView();
}

void MainWindow::zoomOut() {
  view_.zoomOut(QRectF(view_.area()).center());
  updateView();
}

void MainWindow::zoomTo(int zoom) {
  view_.zoomTo(zoom, QRectF(view_.area()).center());
  updateView();
}

void MainWindow::actualSize() {
  view_.zoomTo(1, view_.area().topLeft());
  updateView();
}

void MainWindow::fitView() {
  view_.fit();
  updateView();
}

void MainWindow::scrollViewBy(QPoint delta) {
  view_.scrollBy(delta);
  updateView();
}

void MainWindow::setComparing(bool on) {
  holding_compare_ = on;
  if (comparing() && source_.isNull()) source_ = ToImage(program_->SourceSurface);
  update(view_.area());
}

// The view's room: the classic canvas area, grown by what the window has
// beyond the classic client size when the layout follows the size. Scroll
// bars, where the picture overflows, take their width off it.
void MainWindow::layoutView() {
  QRect full = kClassicView;
  if (follows_size_) {
    full.setWidth(kClassicView.width() + std::max(0, width() - classic_client_.width()));
    full.setHeight(kClassicView.height() + std::max(0, height() - classic_client_.height()));
  }
  view_.setPictureSize(QSize(program_->CanvasSurface.width(), program_->CanvasSurface.height()));
  view_.setArea(full);
  bool across = false, down = false;
  if (!view_.fitting()) {
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // A bar along one edge can make the other needed: settle in two rounds.
    for (int round = 0; round < 2; ++round) {
      QRect area = full;
      if (across) area.setHeight(full.height() - extent);
      if (down) area.setWidth(full.width() - extent);
      view_.setArea(area);
      across = view_.overflowsX();
      down = view_.overflowsY();
    }
    QRect area = full;
    if (across) area.setHeight(full.height() - extent);
    if (down) area.setWidth(full.width() - extent);
    view_.setArea(area);
  }
  const auto place = [this](QScrollBar*& bar, Qt::Orientation orientation, bool needed,
                            const QRect& where, int maximum, int page, int value) {
    if (!needed) {
      if (bar != nullptr) bar->hide();
      return;
    }
    if (bar == nullptr) {
      bar = new QScrollBar(orientation, this);
      bar->setFocusPolicy(Qt::NoFocus);
      connect(bar, &QScrollBar::valueChanged, this, [this, orientation](int v) {
        const QPoint scroll = view_.scroll();
        view_.setScroll(orientation == Qt::Horizontal ? QPoint(v, scroll.y())
                                                      : QPoint(scroll.x(), v));
        update(view_.area());
      });
    }
    bar->setGeometry(where);
    const QSignalBlocker quiet(bar);
    bar->setRange(0, maximum);
    bar->setPageStep(page);
    bar->setSingleStep(kWheelStep / 2);
    bar->setValue(value);
    bar->show();
  };
  const QRect area = view_.area();
  place(horizontal_bar_, Qt::Horizontal, across,
        QRect(area.left(), area.bottom() + 1, area.width(), full.bottom() - area.bottom()),
        view_.maxScroll().x(), area.width(), view_.scroll().x());
  place(vertical_bar_, Qt::Vertical, down,
        QRect(area.right() + 1, area.top(), full.right() - area.right(), area.height()),
        view_.maxScroll().y(), area.height(), view_.scroll().y());
}

void MainWindow::updateView() {
  layoutView();
  update();
  QString zoom = view_.shrink() > 1 ? QStringLiteral("1/%1").arg(view_.shrink())
                                    : QStringLiteral("%1x").arg(view_.zoom());
  if (view_.fitting()) zoom += tr(" (fit)");
  emit viewChanged(zoom);
}

// The panel keeps its distance from the right edge when the window grows;
// at the classic size and below, every control is at its classic position.
void MainWindow::layoutPanel() {
  const int shift = follows_size_ ? std::max(0, width() - classic_client_.width()) : 0;
  for (qsizetype i = 0; i < controls_.size(); ++i) {
    QRect rect = classic_geometry_[i];
    rect.translate(shift, 0);
    controls_[i]->setGeometry(rect);
  }
}

void MainWindow::setClassicClientSize(const QSize& size) {
  classic_client_ = size;
  layoutPanel();
  updateView();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (follows_size_) {
    layoutPanel();
    updateView();
  }
}

QString MainWindow::statusLineAt(QPoint point) const {
  const std::optional<QPoint> pixel = view_.pixelAt(point);
  if (!pixel) return {};
  const std::optional<PixelExplanation> explained = ExplainPixel(*program_, pixel->x(), pixel->y());
  if (!explained) return {};
  return QString::fromStdString(ExplanationLine(*explained));
}

// Unscaled at 1:1 and a device pixel ratio of 1; otherwise every canvas
// pixel becomes a block of device pixels, never a blend.
void MainWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  view_.paint(painter, comparing() && !source_.isNull() ? source_ : canvas_);
}

bool MainWindow::isControl(const QObject* object) const {
  for (const QWidget* control : controls_) {
    for (const QObject* o = object; o != nullptr; o = o->parent())
      if (o == control) return true;
  }
  return false;
}

// A left press gives a control the focus, as a click does; no other button
// and no wheel does. The compare key is held anywhere but in a number box.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::MouseButtonPress && isControl(watched)) {
    auto* press = static_cast<QMouseEvent*>(event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (press->button() == Qt::LeftButton && widget != nullptr && widget->isEnabled()) {
      for (QWidget* control : controls_) {
        if (control == widget || control->isAncestorOf(widget)) {
          if (control->focusPolicy() != Qt::NoFocus && !control->hasFocus())
            control->setFocus(Qt::MouseFocusReason);
          break;
        }
      }
    }
    return false;
  }
  if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
    auto* key = static_cast<QKeyEvent*>(event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (key->key() != Qt::Key_Backslash || widget == nullptr || widget->window() != window() ||
        qobject_cast<QLineEdit*>(widget) != nullptr)
      return false;
    if (!key->isAutoRepeat()) setComparing(type == QEvent::KeyPress);
    return true;
  }
  return false;
}

// A press that a control ignores comes on to its parent; it is still a
// press on that control, so only presses on no control clear.
void MainWindow::mousePressEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  if (event->button() == Qt::RightButton && childAt(point) == nullptr) {
    ClearCanvas(*program_);
    return;
  }
  if (event->button() == Qt::LeftButton && childAt(point) == nullptr &&
      view_.area().contains(point)) {
    dragging_ = true;
    drag_from_ = point;
    setCursor(Qt::ClosedHandCursor);
    return;
  }
  QWidget::mousePressEvent(event);
}

void MainWindow::mouseMoveEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  if (dragging_) {
    view_.scrollBy(drag_from_ - point);
    drag_from_ = point;
    updateView();
  }
  emit statusLineChanged(statusLineAt(point));
  QWidget::mouseMoveEvent(event);
}

void MainWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (dragging_ && event->button() == Qt::LeftButton) {
    dragging_ = false;
    unsetCursor();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

void MainWindow::leaveEvent(QEvent* event) {
  emit statusLineChanged(QString());
  QWidget::leaveEvent(event);
}

// Over the view: Ctrl zooms about the pointer, otherwise the wheel scrolls
// (with Shift, or a sideways wheel, across).
void MainWindow::wheelEvent(QWheelEvent* event) {
  const QPointF point = event->position();
  if (!view_.area().contains(point.toPoint())) {
    event->ignore();
    return;
  }
  const QPoint notches = event->angleDelta() / 120;
  if (event->modifiers() & Qt::ControlModifier) {
    const int turn = event->angleDelta().y();
    if (turn > 0) view_.zoomTo(view_.shrink() > 1 ? 1 : view_.zoom() * 2, point);
    if (turn < 0) view_.zoomOut(point);
  } else {
    QPoint delta = -notches * kWheelStep;
    if (!event->pixelDelta().isNull()) delta = -event->pixelDelta();
    if (event->modifiers() & Qt::ShiftModifier) delta = QPoint(delta.y(), delta.x());
    view_.scrollBy(delta);
  }
  updateView();
  emit statusLineChanged(statusLineAt(point.toPoint()));
  event->accept();
}

// A window manager's frame counts towards the outer size. Its size is known
// only once the manager has framed the window, which moves the client area;
// some platforms know it when the window shows.
void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (isWindow()) QTimer::singleShot(0, this, &MainWindow::fitOuterSize);
}

void MainWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  if (isWindow()) fitOuterSize();
}

// Shrinks the client area by the frame, once. Without a frame nothing changes.
void MainWindow::fitOuterSize() {
  if (outer_fitted_) return;
  const QSize frame = frameGeometry().size() - size();
  if (frame.isEmpty()) return;
  outer_fitted_ = true;
  resize(kOuterRect.size() - frame);
  move(kOuterRect.topLeft());
}

}  // namespace tramelle
