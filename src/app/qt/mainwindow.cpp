#include "app/qt/mainwindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTimer>
#include <string_view>

#include "app/control_ids.h"
#include "app/dispatch.h"
#include "app/program.h"
#include "app/qt/presetlist.h"
#include "app/qt/surfaceimage.h"
#include "app/qt/textdialog.h"
#include "app/level_boxes.h"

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

constexpr QPoint kCanvasOrigin(10, 10);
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

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
  createControls();
  connectCommands();
}

MainWindow::~MainWindow() {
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

void MainWindow::runCommand(int id, int code) {
  const Status status = OnCommand(*program_, id, code);
  if (!status.ok()) showRefusal(status);
}

void MainWindow::showRefusal(const Status& status) {
  // Plain text: a refusal quotes what the user typed, which may look like markup.
  QMessageBox box(QMessageBox::Warning, windowTitle(),
                  QString::fromStdString(status.japanese() + "\n" + status.english()),
                  QMessageBox::Ok, this);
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

void MainWindow::RequestRepaint() {
  canvas_ = ToImage(program_->CanvasSurface);
  update();
}

void MainWindow::ShowDialogText(std::u16string_view text) {
  TextDialog dialog(ToQString(text), this);
  dialog.exec();
}

// Unscaled at a device pixel ratio of 1; otherwise every canvas pixel
// becomes a block of device pixels, never a blend.
void MainWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(kCanvasOrigin, canvas_);
}

// A press that a control ignores comes on to its parent; it is still a
// press on that control, so only presses on no control clear.
void MainWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton && childAt(event->position().toPoint()) == nullptr) {
    ClearCanvas(*program_);
    return;
  }
  QWidget::mousePressEvent(event);
}

// A window manager's frame counts towards the outer size. Its size is known
// only once the manager has framed the window, which moves the client area;
// some platforms know it when the window shows.
void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  QTimer::singleShot(0, this, &MainWindow::fitOuterSize);
}

void MainWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  fitOuterSize();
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
