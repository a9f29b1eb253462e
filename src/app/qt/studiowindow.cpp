/*
 * Builds the main window around one ClassicPanel, whose Program holds the source, the canvas and
 * the settings that the handlers here read and change. Menu entries, shortcuts, drops and pastes
 * end in a few methods that load, reshape, render or save, and errors come back as a Status shown
 * in a problem box. Signals from the panel and its view drive the status bar, the score and the
 * lens. The classic look makes no menus, status bar or lens panel, so the pointers to their
 * widgets stay null there. The constructor makes the actions first, then the menus, then the
 * status bar, since each step uses what the one before it made.
 */
#include "app/qt/studiowindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QMoveEvent>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/action_record.h"
#include "app/canvas_colours.h"
#include "app/command_table.h"
#include "app/commands.h"
#include "app/contact_sheet.h"
#include "app/control_ids.h"
#include "app/dispatch.h"
#include "app/matrix_provenance.h"
#include "app/palette_program.h"
#include "app/palette_steps.h"
#include "app/pixel_explanation.h"
#include "app/program.h"
#include "app/qt/adjustdialog.h"
#include "app/qt/canvasview.h"
#include "app/qt/classicpanel.h"
#include "app/qt/contact_sheet_dialog.h"
#include "app/qt/elidedlabel.h"
#include "app/qt/helpdialog.h"
#include "app/qt/helptexts.h"
#include "app/qt/mimepicture.h"
#include "app/qt/palettemenu.h"
#include "app/qt/palettestrip.h"
#include "app/qt/pastecache.h"
#include "app/qt/pixelsteps.h"
#include "app/qt/problembox.h"
#include "app/qt/resizedialog.h"
#include "app/qt/surfaceimage.h"
#include "app/qt/textdialog.h"
#include "dither/score.h"
#include "picture/picture_file.h"

namespace tramelle {
namespace {

// The whole window, with the window manager's frame; fitOuterSize later takes the frame off to get
// the client size.
constexpr QSize kClassicOuter(850, 460);

// The lens's panel, beside the classic area.
constexpr int kLensPanelWidth = 320;

const QString kTitle = QStringLiteral("Tramelle");

// The suffixes stand in both cases because some platforms match file patterns by case.
const QString kPictureFilter = QStringLiteral(
    "Pictures (*.png *.jpg *.jpeg *.bmp *.ppm *.gif *.webp *.PNG *.JPG *.JPEG *.BMP *.PPM *.GIF "
    "*.WEBP);;All files (*)");

// The formats the canvas is saved in, each filter naming its one suffix.
const QString kSaveFilter =
    QStringLiteral("PNG (*.png);;GIF (*.gif);;WebP, lossless (*.webp);;BMP (*.bmp);;PPM (*.ppm)");

// Above this many pixels a score, whose work grows with the picture, would
// hold up every press; tramelle-cli --score scores any size.
constexpr std::size_t kMaxScoredPixels = std::size_t{1} << 22;

// The view need not end in a zero byte, so its length is passed along.
QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// encodeName gives the bytes the platform's file calls expect, so names beyond ASCII reach the
// loaders and savers intact.
std::string NativePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The platform's key for `key`, or `fallback` where it has none.
QKeySequence StandardKey(QKeySequence::StandardKey key, const QString& fallback) {
  // Some platforms bind no key to a standard action such as Quit, and the sequence is then empty.
  const QKeySequence keys(key);
  return keys.isEmpty() ? QKeySequence(fallback) : keys;
}

}  // namespace

// Builds the parts in an order that matters: createMenus places the actions, and createStatusBar
// connects to the palette menu that createMenus makes. The size is set after both, because
// outerSize asks the finished bars for their heights.
StudioWindow::StudioWindow(Look look, QWidget* parent) : QMainWindow(parent), look_(look) {
  panel_ = new ClassicPanel(this);
  panel_->setFollowsSize(look_ == Look::kStudio);
  setCentralWidget(panel_);
  createActions();
  if (look_ == Look::kStudio) {
    createMenus();
    createStatusBar();
    createLensPanel();
  }
  // Tooltips show on hover before the window was ever clicked.
  setAttribute(Qt::WA_AlwaysShowToolTips);
  setWindowTitle(kTitle);
  setAcceptDrops(true);
  move(0, 0);
  resize(outerSize());
  panel_->setFocus();
}

// Cuts the signals that would call into this window while it is being destroyed. The child widgets
// go only in the base class's destructor, when this class's members can no longer be used.
StudioWindow::~StudioWindow() {
  // The panel and its view may still report a pointer that leaves while the
  // children go, after the bars' labels are gone.
  disconnect(panel_, nullptr, this, nullptr);
  // The view sends signals of its own, so it needs its own disconnect. Connections received by a
  // label are left alone; they end with the label.
  disconnect(&panel_->view(), nullptr, this, nullptr);
}

// The classic outer size, taller by the two bars in the studio look.
QSize StudioWindow::outerSize() const {
  // Returns before menuBar() and statusBar() are called, since QMainWindow creates either bar when
  // first asked for it and the classic window has none.
  if (look_ == Look::kClassic) return kClassicOuter;
  // With a menu bar of 22 pixels and a status bar of 24, the studio window is 850 by 506.
  return kClassicOuter +
         QSize(0, menuBar()->sizeHint().height() + statusBar()->sizeHint().height());
}

// An empty key list gives an action without a shortcut. The window owns the action, so the
// pointers in actions_ stay valid as long as the window does.
QAction* StudioWindow::addWindowAction(const QString& text, const QList<QKeySequence>& keys) {
  auto* action = new QAction(text, this);
  action->setShortcuts(keys);
  addAction(action);  // the shortcut works with or without a menu bar
  return action;
}

// Makes every action in both looks, so code such as setLinearLight can use actions_ without a null
// check. Actions made with a plain new are not added to the window here, which keeps their
// shortcuts dead until a look adds them.
void StudioWindow::createActions() {
  WindowActions& a = actions_;
  a.open = addWindowAction(tr("&Open..."), {QKeySequence::Open});
  connect(a.open, &QAction::triggered, this, [this] {
    const QString path =
        QFileDialog::getOpenFileName(this, tr("Open a picture"), {}, kPictureFilter);
    // A cancelled file dialog gives an empty path.
    if (!path.isEmpty()) openPicture(path);
  });
  a.load_matrix = addWindowAction(tr("Load &matrix..."), {});
  connect(a.load_matrix, &QAction::triggered, this, [this] {
    const QString path = QFileDialog::getOpenFileName(this, tr("Load a matrix text file"), {},
                                                      tr("Matrix texts (*.txt);;All files (*)"));
    if (!path.isEmpty()) loadMatrix(path);
  });
  // The Save key opens the same dialog as Save As; there is no saving to an earlier name.
  a.save_as = addWindowAction(tr("Save &As..."), {QKeySequence::SaveAs, QKeySequence::Save});
  connect(a.save_as, &QAction::triggered, this, [this] {
    QString filter;
    QString path = QFileDialog::getSaveFileName(this, tr("Save the canvas"),
                                                QStringLiteral("canvas.png"), kSaveFilter, &filter);
    if (path.isEmpty()) return;
    const qsizetype suffix = filter.indexOf(QStringLiteral("(*."));
    // A name typed without a suffix takes the one of the chosen filter. For "PNG (*.png)" the mark
    // is found at 4, the text from 6 on is ".png)", and dropping the last character leaves ".png".
    // The suffix matters because saveCanvas picks the format from the name.
    if (QFileInfo(path).suffix().isEmpty() && suffix >= 0)
      path += filter.mid(suffix + 2).chopped(1);
    saveCanvas(path);
  });
  a.copy = addWindowAction(tr("&Copy"), {QKeySequence::Copy});
  connect(a.copy, &QAction::triggered, this, &StudioWindow::copyCanvas);
  a.paste = addWindowAction(tr("&Paste"), {QKeySequence::Paste});
  connect(a.paste, &QAction::triggered, this, &StudioWindow::pasteFromClipboard);
  a.copy_command = addWindowAction(tr("Copy as co&mmand"), {QKeySequence(tr("Ctrl+Shift+C"))});
  connect(a.copy_command, &QAction::triggered, this, &StudioWindow::copyReplayCommand);
  a.quit = addWindowAction(tr("&Quit"), {StandardKey(QKeySequence::Quit, tr("Ctrl+Q"))});
  connect(a.quit, &QAction::triggered, this, &QWidget::close);

  CanvasView& view = panel_->view();
  // Ctrl+= is bound as well, since on many keyboards the plus sign needs Shift.
  a.zoom_in = addWindowAction(tr("Zoom &in"), {QKeySequence::ZoomIn, QKeySequence(tr("Ctrl+="))});
  connect(a.zoom_in, &QAction::triggered, &view, &CanvasView::zoomIn);
  a.zoom_out = addWindowAction(tr("Zoom &out"), {QKeySequence::ZoomOut});
  connect(a.zoom_out, &QAction::triggered, &view, &CanvasView::zoomOut);
  a.actual_size = addWindowAction(tr("&Actual size"), {QKeySequence(tr("Ctrl+0"))});
  connect(a.actual_size, &QAction::triggered, &view, &CanvasView::actualSize);
  a.fit = addWindowAction(tr("&Fit"), {QKeySequence(tr("Ctrl+9"))});
  connect(a.fit, &QAction::triggered, &view, &CanvasView::fit);
  a.compare = addWindowAction(tr("&Compare with the source (hold \\)"), {});
  a.compare->setCheckable(true);
  // Uses toggled, not triggered, so that a change made in code reaches the panel too.
  connect(a.compare, &QAction::toggled, panel_, &ClassicPanel::setCompareSwitch);
  a.compare_all = addWindowAction(tr("Compare &all methods..."), {});
  a.compare_all->setToolTip(
      tr("Every method at the current settings side by side with its score; a click picks one"));
  connect(a.compare_all, &QAction::triggered, this, &StudioWindow::compareAllMethods);
  // The lens belongs to the studio; the classic window has none.
  a.lens = new QAction(tr("&Lens"), this);
  a.lens->setShortcut(QKeySequence(tr("Ctrl+L")));
  a.lens->setCheckable(true);
  a.lens->setToolTip(
      tr("At 16x and more: the threshold matrix over the pixels, and the steps of the pixel "
         "under the cursor (arrow keys; Shift moves a tile)"));
  // A shortcut works only once its action belongs to a widget, so in the classic window Ctrl+L
  // does nothing.
  if (look_ == Look::kStudio) addAction(a.lens);
  connect(a.lens, &QAction::toggled, this, &StudioWindow::setLensOn);

  // One action for each row of the command table, run as if its button had been clicked. The
  // description is only a first text; in the studio nameMethods replaces it, finding the command
  // through the id kept as the action's data.
  for (const CommandRow& row : CommandTable()) {
    auto* action = new QAction(FromUtf8(row.description), this);
    action->setToolTip(ControlToolTip(row.id));
    action->setData(row.id);
    connect(action, &QAction::triggered, this,
            [this, id = row.id] { panel_->runCommand(id, kButtonClicked); });
    a.methods.push_back(action);
  }

  a.linear_light = addWindowAction(tr("&Linear light"), {});
  a.linear_light->setCheckable(true);
  a.linear_light->setToolTip(
      tr("Every threshold method places a value between its two levels by its "
         "linear brightness instead of its sRGB code"));
  connect(a.linear_light, &QAction::toggled, this, &StudioWindow::setLinearLight);
  a.serpentine = addWindowAction(tr("&Serpentine error diffusion"), {});
  a.serpentine->setCheckable(true);
  a.serpentine->setToolTip(
      tr("Error diffusion works every other row from the right, its kernel mirrored"));
  connect(a.serpentine, &QAction::toggled, this, &StudioWindow::setSerpentine);

  // The picture's size and tone belong to the studio; the classic window
  // keeps its one picture size.
  a.resize = new QAction(tr("&Resize..."), this);
  a.resize->setShortcut(QKeySequence(tr("Ctrl+R")));
  connect(a.resize, &QAction::triggered, this, &StudioWindow::openResizeDialog);
  a.adjust = new QAction(tr("A&djust..."), this);
  a.adjust->setShortcut(QKeySequence(tr("Ctrl+J")));
  connect(a.adjust, &QAction::triggered, this, &StudioWindow::openAdjustDialog);
  if (look_ == Look::kStudio) addActions({a.resize, a.adjust});

  // The handlers below hold copies of this lambda, because the local one is gone once
  // createActions returns.
  const auto show_text = [this](const QString& title, const QString& text) {
    HelpDialog dialog(title, text, this);
    dialog.exec();
  };
  a.methods_help = addWindowAction(tr("&Methods explained"), {});
  connect(a.methods_help, &QAction::triggered, this,
          [show_text] { show_text(tr("Methods explained"), MethodsHelpText()); });
  a.keyboard_help = addWindowAction(tr("&Keyboard shortcuts"), {QKeySequence::HelpContents});
  connect(a.keyboard_help, &QAction::triggered, this,
          [show_text] { show_text(tr("Keyboard shortcuts"), KeyboardHelpText()); });
  a.about = addWindowAction(tr("&About Tramelle"), {});
  connect(a.about, &QAction::triggered, this,
          [show_text] { show_text(tr("About Tramelle"), AboutText()); });
}

// Lays out the entries from the actions already made, adding no behaviour but the naming of the
// methods. The palette menu is the one entry built here, and it must exist before createStatusBar
// connects to it.
void StudioWindow::createMenus() {
  const WindowActions& a = actions_;
  QMenu* file = menuBar()->addMenu(tr("&File"));
  file->addAction(a.open);
  file->addAction(a.save_as);
  file->addSeparator();
  file->addAction(a.copy);
  file->addAction(a.paste);
  file->addAction(a.copy_command);
  file->addSeparator();
  file->addAction(a.quit);

  QMenu* view = menuBar()->addMenu(tr("&View"));
  view->addAction(a.zoom_in);
  view->addAction(a.zoom_out);
  view->addAction(a.actual_size);
  view->addAction(a.fit);
  view->addSeparator();
  view->addAction(a.compare);
  view->addAction(a.compare_all);
  view->addSeparator();
  view->addAction(a.lens);

  QMenu* methods = menuBar()->addMenu(tr("&Methods"));
  methods->setToolTipsVisible(true);
  for (QAction* action : a.methods) methods->addAction(action);
  methods->addSeparator();
  methods->addAction(a.load_matrix);
  // The sized methods name the size typed in the box when the menu opens.
  connect(methods, &QMenu::aboutToShow, this, &StudioWindow::nameMethods);
  // Gives the entries their titles at once, so that they are right before the menu first opens.
  nameMethods();

  palette_menu_ = new PaletteMenu(*panel_, this);
  menuBar()->addMenu(palette_menu_);

  QMenu* image = menuBar()->addMenu(tr("&Image"));
  image->addAction(a.resize);
  image->addAction(a.adjust);

  QMenu* options = menuBar()->addMenu(tr("&Options"));
  options->addAction(a.linear_light);
  options->addAction(a.serpentine);

  QMenu* help = menuBar()->addMenu(tr("&Help"));
  help->addAction(a.methods_help);
  help->addAction(a.keyboard_help);
  help->addAction(a.about);
}

// The method entries: the literature's name, the button's caption beside it.
void StudioWindow::nameMethods() {
  bool typed = false;
  // A box that holds no whole number leaves typed false. A size of 0 then stands for no usable
  // size: "8" passes 8, while an empty box, "8x", "0" and "-4" all pass 0.
  const int size = QString::fromStdU16String(panel_->BoxText(kMatrixSizeBox)).toInt(&typed);
  for (QAction* action : actions_.methods) {
    action->setText(MethodTitle(action->data().toInt(), typed && size > 0 ? size : 0));
  }
}

// Two lines: the facts in words above, the tramelle-cli --explain line below;
// each cut with an ellipsis where the window is too narrow, whole in its
// tooltip.
void StudioWindow::createStatusBar() {
  auto* lines = new QWidget(this);
  auto* layout = new QVBoxLayout(lines);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  learner_line_ = new ElidedLabel(lines);
  status_line_ = new ElidedLabel(lines);
  layout->addWidget(learner_line_);
  layout->addWidget(status_line_);
  zoom_label_ = new QLabel(QStringLiteral("1x"), this);
  // The stretch of 1 gives the two lines the room the permanent widgets leave. A passing message
  // covers them for its time, while the strip, the zoom and the score stay in sight.
  statusBar()->addWidget(lines, 1);
  palette_strip_ = new PaletteStrip(this);
  statusBar()->addPermanentWidget(palette_strip_);
  connect(palette_menu_, &PaletteMenu::paletteChanged, palette_strip_,
          [this] { palette_strip_->showPalette(panel_->program().ChosenPalette); });
  statusBar()->addPermanentWidget(zoom_label_);
  connect(panel_, &ClassicPanel::statusLineChanged, status_line_, &ElidedLabel::setFullText);
  // The panel clears only the line it reports, so the sentence above is emptied along with it.
  connect(panel_, &ClassicPanel::statusLineChanged, this, [this](const QString& line) {
    if (line.isEmpty()) learner_line_->setFullText({});
  });
  connect(&panel_->view(), &CanvasView::hovered, this, &StudioWindow::showLearnerLine);
  connect(panel_, &ClassicPanel::aboutToRun, this, &StudioWindow::noteMatrixView);
  const CanvasView& view = panel_->view();
  // The label is the receiver, so the connection ends when the label is destroyed. The lambda's
  // reference is to the panel's view itself, not to the local name.
  connect(&view, &CanvasView::zoomChanged, zoom_label_,
          [this, &view] { zoom_label_->setText(view.zoomText()); });
  score_label_ = new QLabel(this);
  score_label_->setTextFormat(Qt::PlainText);
  score_label_->setToolTip(
      tr("How close the canvas comes to the source from afar: PSNR in dB after a Gaussian "
         "blur of sigma 1.5 in linear light, and SSIM"));
  statusBar()->addPermanentWidget(score_label_);
  // The score waits until the canvas is painted, and for a pause in the presses.
  score_timer_ = new QTimer(this);
  score_timer_->setSingleShot(true);
  score_timer_->setInterval(50);
  connect(score_timer_, &QTimer::timeout, this, &StudioWindow::showScore);
  // Each render starts the 50 ms afresh, so renders at 0, 30 and 60 ms lead to a single score at
  // about 110 ms. The overload without an argument keeps the interval set above.
  connect(panel_, &ClassicPanel::rendered, score_timer_, qOverload<>(&QTimer::start));
}

// The text in full, even where the label shows it cut; empty in the classic look, which has no
// such label. The other line getters do likewise.
QString StudioWindow::statusLine() const {
  return status_line_ == nullptr ? QString() : status_line_->fullText();
}

QString StudioWindow::learnerLine() const {
  return learner_line_ == nullptr ? QString() : learner_line_->fullText();
}

QString StudioWindow::messageLine() const {
  // Checks the look first, because asking for the status bar would create one in the classic
  // window.
  return look_ == Look::kStudio ? statusBar()->currentMessage() : QString();
}

// Empties the line both when the pointer is over no pixel and when the panel has no explanation
// for the one it is over.
void StudioWindow::showLearnerLine(std::optional<QPoint> pixel) {
  const std::optional<PixelExplanation> facts = pixel ? panel_->explainPixel(*pixel) : std::nullopt;
  learner_line_->setFullText(facts ? LearnerSentence(StepsOf(panel_->program(), *facts))
                                   : QString());
}

// The matrix views show the matrix store, which a method without a matrix
// leaves as the last matrix method left it.
void StudioWindow::noteMatrixView(int id) {
  // Warns only for the two views of the matrix; other commands pass without a message. The
  // thresholds and the ranks are checked separately, since each view shows its own part of the
  // store.
  if (id != kThresholdViewCommand && id != kIndexViewCommand) return;
  const Program& program = panel_->program();
  const bool made = id == kThresholdViewCommand ? StoreThresholdsMadeCanvas(program)
                                                : StoreRanksMadeCanvas(program);
  if (made) return;
  // Command 0 means no method has made the canvas, so there is no title to put in the message.
  const QString maker = program.CanvasCommand == 0 ? tr("nothing has rendered the canvas yet")
                                                   : MethodTitle(program.CanvasCommand) +
                                                         tr(" made the canvas without it");
  showMessage(tr("The matrix shown is not the one that made the canvas: %1").arg(maker));
}

// ---- the lens ----

void StudioWindow::createLensPanel() {
  lens_text_ = new QPlainTextEdit;
  lens_text_->setReadOnly(true);
  lens_text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // Without this a click on the text would take the keyboard from the canvas, and the arrow keys
  // would stop moving the pixel cursor.
  lens_text_->setFocusPolicy(Qt::NoFocus);
  lens_dock_ = new QDockWidget(tr("Lens: the steps of one pixel"), this);
  lens_dock_->setObjectName(QStringLiteral("lens"));
  lens_dock_->setWidget(lens_text_);
  // The dock cannot be closed, floated or moved by hand, so it is seen only as the lens action
  // says.
  lens_dock_->setFeatures(QDockWidget::NoDockWidgetFeatures);
  lens_dock_->setMinimumWidth(kLensPanelWidth);
  addDockWidget(Qt::RightDockWidgetArea, lens_dock_);
  lens_dock_->hide();
  CanvasView& view = panel_->view();
  connect(&view, &CanvasView::pixelCursorMoved, this, &StudioWindow::showLensSteps);
  connect(panel_, &ClassicPanel::rendered, this, [this] {
    if (actions_.lens->isChecked()) refreshLens();
  });
}

QString StudioWindow::lensSteps() const {
  return lens_text_ == nullptr ? QString() : lens_text_->toPlainText();
}

// The lens reads each cell's threshold from the pixel's explanation.
void StudioWindow::refreshLens() {
  const Program& program = panel_->program();
  CanvasView::Lens lens;
  const std::optional<QSize> tile = ThresholdTile(program);
  // A method without a threshold tile gets a tile of one pixel and no threshold function, so the
  // view has no numbers to draw.
  lens.tile = tile.value_or(QSize(1, 1));
  // Numbers only where a threshold decided the pixels.
  if (tile) {
    // The view keeps this function and calls it later, so it captures the panel and asks for the
    // facts at that time instead of holding a copy of them.
    lens.threshold = [panel = panel_](QPoint pixel) -> std::optional<int> {
      const std::optional<PixelExplanation> facts = panel->explainPixel(pixel);
      return facts ? facts->threshold : std::nullopt;
    };
  }
  CanvasView& view = panel_->view();
  view.setLens(std::move(lens));
  showLensSteps(view.pixelCursor());
}

void StudioWindow::showLensSteps(QPoint pixel) {
  const Program& program = panel_->program();
  const std::optional<PixelExplanation> facts = panel_->explainPixel(pixel);
  lens_text_->setPlainText(facts ? StepsText(StepsOf(program, *facts), program) : QString());
}

// On: at least 16x, about the middle of the view, with the cursor on the
// pixel there; the window grows by the panel so that the classic area keeps
// its room. Off: all as it was.
void StudioWindow::setLensOn(bool on) {
  // A direct call brings the action into line first. That emits toggled and runs this method once
  // inside the outer call; the inner run finds the action already set, and the visibility checks
  // keep a shown window from changing its width twice.
  if (actions_.lens->isChecked() != on) actions_.lens->setChecked(on);
  if (lens_dock_ == nullptr) return;
  CanvasView& view = panel_->view();
  if (!on) {
    view.setLens(std::nullopt);
    if (lens_dock_->isVisible()) {
      // The width is read before hiding and may exceed kLensPanelWidth if the dock was made wider,
      // so the room given back is what the dock really took.
      const int width = lens_dock_->width();
      lens_dock_->hide();
      resize(this->width() - width, height());
    }
    panel_->setFocus();
    return;
  }
  if (!lens_dock_->isVisible()) {
    resize(width() + kLensPanelWidth, height());
    lens_dock_->show();
  }
  // A larger zoom is kept. A view that is shrunk is also brought to the lens zoom, whatever its
  // zoom value says.
  if (view.zoom() < CanvasView::kLensZoom || view.shrink() > 1) view.zoomTo(CanvasView::kLensZoom);
  // Taken after the zoom, so that the pixel is the one now in the middle; there is none when that
  // point lies outside the picture, and the cursor then stays where it was.
  const std::optional<QPoint> middle = view.pixelAt(QRectF(view.viewport()->rect()).center());
  refreshLens();
  if (middle) view.setPixelCursor(*middle);
  // The arrow keys move the pixel cursor only while the view has the keyboard.
  view.setFocus();
}

QString StudioWindow::scoreLine() const {
  return score_label_ == nullptr ? QString() : score_label_->text();
}

void StudioWindow::showScore() {
  const Program& program = panel_->program();
  // The score compares pixel by pixel, so both surfaces must have one size; a canvas enlarged by
  // ScaleCanvas gets a note instead.
  if (!program.CanvasSurface.SameSize(program.SourceSurface)) {
    score_label_->setText(tr("score: the canvas is scaled"));
    return;
  }
  // The limit is 4,194,304 pixels and is itself allowed: 2048 by 2048 is scored, 2049 by 2048 is
  // not.
  if (program.CanvasSurface.pixel_count() > kMaxScoredPixels) {
    score_label_->setText(tr("score: picture too large, see tramelle-cli --score"));
    return;
  }
  score_label_->setText(
      QString::fromStdString(ScoreText(ScoreCanvas(program.SourceSurface, program.CanvasSurface))));
}

void StudioWindow::showMessage(const QString& text) {
  // The message goes after four seconds. The classic look drops it, as showing it would create a
  // status bar.
  if (look_ == Look::kStudio) statusBar()->showMessage(text, 4000);
}

void StudioWindow::showProblem(const Status& status) { ShowProblem(this, status); }

// ---- pictures in and out ----

// The picture as read is kept; the source is the picture under the tone.
void StudioWindow::showPicture(Surface picture, const QString& path) {
  const QSize room = panel_->view().area().size();
  const bool larger = picture.width() > room.width() || picture.height() > room.height();
  const Tone& tone = panel_->program().PictureTone;
  // With a neutral tone the picture is its own source, and no second copy is held. Otherwise
  // shaping_ keeps the picture as read and the source is worked out from it, with no resize: a new
  // picture starts at its own size.
  if (tone == Tone{}) {
    shaping_.ReadAsSource();
  } else {
    shaping_.Read(std::move(picture));
    StatusOr<Surface> source = shaping_.SourceOf(tone, std::nullopt);
    if (!source.ok()) return showProblem(source.status());
    picture = *std::move(source);
  }
  panel_->showPicture(std::move(picture), NativePath(path));
  // A picture that outgrows the view in either direction is fitted to it, in the studio only.
  if (larger && look_ == Look::kStudio) panel_->view().fit();
  picture_file_ = path;
  // The classic window keeps its one title.
  if (look_ == Look::kStudio) setWindowTitle(QFileInfo(path).fileName() + " - " + kTitle);
}

bool StudioWindow::openPicture(const QString& path) {
  const QString absolute = QFileInfo(path).absoluteFilePath();
  Surface picture;
  // The extras are filled by the load and are used only for the frame count.
  PictureExtras extras;
  if (const Status status = LoadPictureFile(NativePath(absolute), picture, {}, &extras);
      !status.ok()) {
    showProblem(status);
    return false;
  }
  showPicture(std::move(picture), absolute);
  // The window dithers one picture; tramelle-cli dithers every frame.
  if (extras.frame_count > 1) {
    showMessage(tr("Opened the first of the animation's %1 frames").arg(extras.frame_count));
  }
  return true;
}

// Takes the first local file among the URLs and ignores the rest: a web link followed by a.png and
// b.png opens a.png. Where no URL is local, picture data carried alongside is tried instead.
bool StudioWindow::openMimeData(const QMimeData* data) {
  if (data != nullptr && data->hasUrls()) {
    for (const QUrl& url : data->urls()) {
      if (url.isLocalFile()) return openPicture(url.toLocalFile());
    }
  }
  StatusOr<Surface> picture = PictureOfMimeData(data);
  if (!picture.ok()) {
    showProblem(picture.status());
    return false;
  }
  // Pasted pixels have no file, so they are written to one first and its path serves as the
  // picture's. If that fails, the picture is not shown.
  const StatusOr<QString> kept = KeepPastedPicture(*picture);
  if (!kept.ok()) {
    showProblem(kept.status());
    return false;
  }
  showPicture(*std::move(picture), *kept);
  return true;
}

void StudioWindow::pasteFromClipboard() { openMimeData(QApplication::clipboard()->mimeData()); }

bool StudioWindow::loadMatrix(const QString& path) {
  const std::string file = NativePath(QFileInfo(path).absoluteFilePath());
  Program& program = panel_->program();
  if (const Status status = LoadCustomMatrix(program, file); !status.ok()) {
    showProblem(status);
    return false;
  }
  // Recorded only after a successful load, so the copied command line never names a matrix that
  // was refused. The path is absolute, so it holds in whatever directory the command is run.
  program.Actions.MatrixFile(file);
  showMessage(tr("Loaded the matrix of %1; Methods runs it").arg(QDir::toNativeSeparators(path)));
  return true;
}

bool StudioWindow::saveCanvas(const QString& path) {
  const Program& program = panel_->program();
  // The palette and level grid passed to the writer depend on the format, which is taken from the
  // file name.
  const CanvasColours colours = CanvasColoursOf(program, SaveFormatOfName(NativePath(path)));
  if (const Status status =
          SavePictureFile(program.CanvasSurface, NativePath(path),
                          {.palette = colours.palette, .level_grid = colours.level_grid});
      !status.ok()) {
    showProblem(status);
    return false;
  }
  showMessage(tr("Saved %1").arg(QDir::toNativeSeparators(path)));
  return true;
}

void StudioWindow::copyCanvas() {
  QApplication::clipboard()->setImage(ToImage(panel_->program().CanvasSurface));
  showMessage(tr("Copied the canvas"));
}

QString StudioWindow::replayCommand() const {
  return QString::fromStdString(CopyAsCommand(panel_->program().Actions));
}

void StudioWindow::copyReplayCommand() {
  const QString line = replayCommand();
  QApplication::clipboard()->setText(line);
  showMessage(tr("Copied: %1").arg(line));
}

void StudioWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls() || MayHoldPicture(*event->mimeData()))
    event->acceptProposedAction();
}

void StudioWindow::dropEvent(QDropEvent* event) {
  const QMimeData* data = event->mimeData();
  // Stricter than the check on entry, which lets any URL in: a drop needs a local file or data
  // that may hold a picture, and a bare web link is left unaccepted.
  const bool local_file = std::ranges::any_of(data->urls(), &QUrl::isLocalFile);
  if (!local_file && !MayHoldPicture(*data)) return;
  event->acceptProposedAction();
  openMimeData(data);
}

// ---- the methods' switches and the sheet ----

// The canvas's method renders again in the new light.
void StudioWindow::setLinearLight(bool on) {
  Program& program = panel_->program();
  // The flag is compared and set before the action is touched. setChecked calls this method again
  // through toggled, and that inner call sees no change, so the method renders once.
  const bool changed = program.LinearLight != on;
  program.LinearLight = on;
  if (actions_.linear_light->isChecked() != on) actions_.linear_light->setChecked(on);
  if (const int id = MethodToRenderAgain(program); changed && id != 0)
    panel_->runCommand(id, kButtonClicked);
}

// Only stores the switch; unlike setLinearLight it renders nothing, so the canvas stays as it is
// until a method next runs.
void StudioWindow::setSerpentine(bool on) {
  panel_->program().Serpentine = on;
  if (actions_.serpentine->isChecked() != on) actions_.serpentine->setChecked(on);
}

// ---- the size and tone of the picture ----

// The canvas's command, if any, renders the source again; a white canvas
// stays white, as on the command line.
void StudioWindow::renderAgain(int command) {
  if (command != 0) {
    panel_->runCommand(command, kButtonClicked);
  } else {
    panel_->RequestRepaint();
  }
}

// The size of the picture as read: the source's while nothing is held.
PixelSize StudioWindow::readSize() const {
  const Surface& read =
      shaping_.read().pixel_count() > 0 ? shaping_.read() : panel_->program().SourceSurface;
  return {read.width(), read.height()};
}

void StudioWindow::openResizeDialog() {
  const Program& program = panel_->program();
  const PixelSize read = readSize();
  const PixelSize source{program.SourceSurface.width(), program.SourceSurface.height()};
  ResizeDialog dialog(read, source, shaping_.resize(), this);
  if (dialog.exec() == QDialog::Accepted) resizePicture(dialog.request(), dialog.scale());
}

// Resizes the source, renders it again and then enlarges the canvas, each step only if asked for.
// Returns false after showing the problem of the step that failed.
bool StudioWindow::resizePicture(const std::optional<ResizeRequest>& request, int scale) {
  Program& program = panel_->program();
  // The box is worked out from the picture as read, not from the present source, so repeated
  // resizes do not build on each other.
  const PixelSize size =
      request ? ResizeBox(readSize(), *request)
              : PixelSize{program.SourceSurface.width(), program.SourceSurface.height()};
  // Checked against the size to come and before anything changes, so a refused scale leaves source
  // and canvas untouched.
  if (const Status status = CheckScale(size, scale); !status.ok()) {
    showProblem(status);
    return false;
  }
  if (request) {
    const int command = program.CanvasCommand;
    if (const Status status = ResizeShapedSource(program, shaping_, *request); !status.ok()) {
      showProblem(status);
      return false;
    }
    renderAgain(command);
  }
  // Comes after the render, which would otherwise replace the enlarged canvas; a scale of 1 has
  // nothing to do.
  if (scale > 1) {
    if (const Status status = ScaleCanvas(program, scale); !status.ok()) {
      showProblem(status);
      return false;
    }
    panel_->RequestRepaint();
  }
  return true;
}

void StudioWindow::openAdjustDialog() {
  const Program& program = panel_->program();
  AdjustDialog dialog(program.PictureTone, program.Strength, this);
  // The preview renders on a copy, so that the program stays as it was
  // until OK.
  std::optional<Program> preview;
  connect(&dialog, &AdjustDialog::adjusted, this, [&](const Tone& tone, double strength) {
    // Copied at the first change, so opening and closing the dialog costs no copy. Later changes
    // reuse the copy, while the command comes from the untouched program.
    if (!preview) preview.emplace(program);
    if (RenderAdjusted(*preview, shaping_, tone, strength, program.CanvasCommand).ok())
      panel_->showPreview(preview->CanvasSurface);
  });
  const bool kept = dialog.exec() == QDialog::Accepted;
  // The copy holds whole surfaces, so it is released before the real render.
  preview.reset();
  if (kept) {
    adjustPicture(dialog.tone(), dialog.strength());
  } else {
    // After Cancel the panel may still show a preview; painting again brings back the program's
    // own canvas.
    panel_->RequestRepaint();
  }
}

bool StudioWindow::adjustPicture(const Tone& tone, double strength) {
  Program& program = panel_->program();
  // Nothing to do when both values are the same, which spares a render after OK on an unchanged
  // dialog.
  if (tone == program.PictureTone && strength == program.Strength) return true;
  const int command = program.CanvasCommand;
  // The source is rebuilt only for a new tone; a new strength needs just the render. Strength is
  // stored after this step, so a refused tone leaves both settings as they were.
  if (tone != program.PictureTone) {
    if (const Status status = SetPictureTone(program, shaping_, tone); !status.ok()) {
      showProblem(status);
      return false;
    }
  }
  program.Strength = strength;
  renderAgain(command);
  return true;
}

void StudioWindow::compareAllMethods() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The sheet is made in full before the dialog opens, under the wait cursor because every method
  // has to run.
  ContactSheet sheet = MakeContactSheet(panel_->program());
  QApplication::restoreOverrideCursor();
  ContactSheetDialog dialog(std::move(sheet), this);
  int picked = 0;
  connect(&dialog, &ContactSheetDialog::methodPicked, this, [&picked](int id) { picked = id; });
  dialog.exec();
  // The pick is run once the dialog has closed; 0 means it was closed without one.
  if (picked != 0) panel_->runCommand(picked, kButtonClicked);
}

// ---- the outer size ----

// A window manager's frame counts towards the outer size. Its size is known
// only once the manager has framed the window, which moves the client area;
// some platforms know it when the window shows.
void StudioWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // A delay of 0 puts the call behind the events already waiting, so the window is shown by then
  // and its frame may be known.
  QTimer::singleShot(0, this, &StudioWindow::fitOuterSize);
}

void StudioWindow::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  fitOuterSize();
}

// Takes the frame off the client size, once, so that the outer size is the
// classic one (with the bars); without a frame nothing changes.
void StudioWindow::fitOuterSize() {
  if (outer_fitted_) return;
  const QSize frame = frameGeometry().size() - size();
  if (frame.isEmpty()) return;
  // Set before the resize and the move, since move(0, 0) can bring moveEvent and so this method
  // round again.
  outer_fitted_ = true;
  // With a frame that adds 8 by 31, the classic client is 842 by 429. With bars of 46 in all, the
  // studio's outer 850 by 506 becomes a client size of 842 by 475.
  panel_->setClassicClientSize(kClassicOuter - frame);
  resize(outerSize() - frame);
  move(0, 0);
}

}  // namespace tramelle
