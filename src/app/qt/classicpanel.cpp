#include "app/qt/classicpanel.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <string_view>
#include <utility>

#include "app/command_table.h"
#include "app/commands.h"
#include "app/control_ids.h"
#include "app/dispatch.h"
#include "app/level_boxes.h"
#include "app/pixel_explanation.h"
#include "app/program.h"
#include "app/qt/canvasview.h"
#include "app/qt/helptexts.h"
#include "app/qt/presetlist.h"
#include "app/qt/surfaceimage.h"
#include "app/qt/textdialog.h"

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
// The classic canvas area; the view keeps its margins when it grows.
constexpr QRect kClassicView(10, 10, 400, 400);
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

QString ClassicButtonLabel(int id) {
  for (const ControlRow& row : kButtonRows)
    if (row.id == id) return ToQString(row.text);
  return {};
}

ClassicPanel::ClassicPanel(QWidget* parent) : QWidget(parent) {
  createControls();
  connectCommands();
  setMouseTracking(true);
}

ClassicPanel::~ClassicPanel() {
  // The list may still report a focus change, and the view a pointer that
  // leaves, while the children go, after the program is gone.
  disconnect(preset_list_, nullptr, this, nullptr);
  disconnect(view_, nullptr, this, nullptr);
  for (QWidget* control : controls_) control->removeEventFilter(this);
}

// The start-up sequence, step by step; what the user sees first is the
// white canvas beside the panel.
void ClassicPanel::createControls() {
  setAutoFillBackground(true);
  QPalette background = palette();
  background.setColor(QPalette::Window, Qt::white);
  setPalette(background);

  for (const ControlRow& row : kSettingRows) addControl(row);
  green_emphasis_radio_->setChecked(true);
  for (const ControlRow& row : kButtonRows) addControl(row);
  for (const ControlRow& row : kNoteRows) addControl(row);

  addPresetList();
  view_ = new CanvasView(this);
  view_->setArea(kClassicView);
  connect(view_, &CanvasView::hovered, this,
          [this](std::optional<QPoint> pixel) { emit statusLineChanged(statusLine(pixel)); });

  program_ = std::make_unique<Program>(*this);  // the canvas white, the picture in the source
  move(kOuterRect.topLeft());
  resize(kOuterRect.size());
  ApplyColourPreset(*this);
  setWindowTitle(QStringLiteral("Tramelle"));
  RequestRepaint();
  // The area, not a box, holds the keyboard focus at first; it sees the
  // compare key when no control has the focus.
  installEventFilter(this);
  setFocus();
}

void ClassicPanel::addPresetList() {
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
  preset_list_->installEventFilter(this);
  controls_.push_back(preset_list_);
  classic_geometry_.push_back(preset_list_->geometry());
}

void ClassicPanel::addControl(const ControlRow& row) {
  const QString text = ToQString(row.text);
  QWidget* widget = nullptr;
  switch (row.kind) {
    case kLabel: {
      auto* label = new QLabel(text, this);
      label->setTextFormat(Qt::PlainText);  // keeps the leading blanks and the line feed
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      // Labels take no clicks: a right click on one reaches the area and clears the canvas.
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
    widget->installEventFilter(this);
  }
  controls_.push_back(widget);
  classic_geometry_.push_back(widget->geometry());
}

// Every control notifies the core by id, as its command; only the push
// buttons and the preset list have commands that do anything.
void ClassicPanel::connectCommands() {
  for (QWidget* control : controls_) {
    const int id = control->property(kControlIdProperty).toInt();
    if (auto* button = qobject_cast<QAbstractButton*>(control))
      connect(button, &QAbstractButton::clicked, this,
              [this, id] { runCommand(id, kButtonClicked); });
    else if (auto* edit = qobject_cast<QLineEdit*>(control))
      connect(edit, &QLineEdit::textChanged, this, [this, id] { runCommand(id, kBoxChanged); });
  }
  connect(preset_list_, &PresetList::notified, this,
          [this](int code) { runCommand(kPresetList, code); });
}

void ClassicPanel::runCommand(int id, int code) {
  emit aboutToRun(id);
  const Status status = OnCommand(*program_, id, code);
  if (!status.ok()) {
    showRefusal(status);
    return;
  }
  const CommandRow* row = FindCommand(id);
  if (row != nullptr && row->kind != CommandKind::kView) emit rendered();
}

void ClassicPanel::showPicture(Surface picture, const std::string& file) {
  program_->ReplacePicture(std::move(picture));
  program_->Actions.Picture(file);
  runCommand(kShowSourceCommand, kButtonClicked);  // repaints
}

void ClassicPanel::showRefusal(const Status& status) {
  // Plain text: a refusal quotes what the user typed, which may look like markup.
  QMessageBox box(QMessageBox::Warning, windowTitle(),
                  QString::fromStdString(status.japanese() + "\n" + status.english()),
                  QMessageBox::Ok, this);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

QLineEdit* ClassicPanel::box(int box_id) const {
  const int index = box_id - kRedLevelBox;
  if (index < 0 || index >= static_cast<int>(boxes_.size())) return nullptr;
  return boxes_[static_cast<std::size_t>(index)];
}

std::u16string ClassicPanel::BoxText(int box_id) const {
  const QLineEdit* edit = box(box_id);
  return edit == nullptr ? std::u16string() : edit->text().toStdU16String();
}

void ClassicPanel::SetBoxText(int box_id, std::u16string_view text) {
  if (QLineEdit* edit = box(box_id)) edit->setText(ToQString(text));
}

bool ClassicPanel::IsGreenEmphasisOn() const { return green_emphasis_radio_->isChecked(); }

int ClassicPanel::SelectedPreset() const { return preset_list_->currentIndex(); }

// A copy in the screen's own pixel format, which the view paints and scales
// from without converting each time.
void ClassicPanel::RequestRepaint() {
  canvas_ = ToImage(program_->CanvasSurface);
  // The source may have changed too (a new picture, the grey conversion).
  source_ = comparing() ? ToImage(program_->SourceSurface) : QImage();
  showCanvasOrSource();
}

void ClassicPanel::showPreview(const Surface& canvas) {
  canvas_ = ToImage(canvas);
  showCanvasOrSource();
}

void ClassicPanel::ShowDialogText(std::u16string_view text) {
  TextDialog dialog(ToQString(text), this);
  dialog.exec();
}

void ClassicPanel::showCanvasOrSource() {
  if (comparing() && source_.isNull()) source_ = ToImage(program_->SourceSurface);
  view_->setImage(comparing() ? source_ : canvas_);
}

void ClassicPanel::setCompareHeld(bool held) {
  compare_held_ = held;
  showCanvasOrSource();
}

void ClassicPanel::setCompareSwitch(bool on) {
  compare_switch_ = on;
  showCanvasOrSource();
}

std::optional<PixelExplanation> ClassicPanel::explainPixel(QPoint pixel) const {
  // A scaled canvas has no source pixel of its own under each of its pixels.
  if (!program_->CanvasSurface.SameSize(program_->SourceSurface)) return std::nullopt;
  return ExplainPixel(*program_, pixel.x(), pixel.y(), explanations_);
}

QString ClassicPanel::statusLine(std::optional<QPoint> pixel) const {
  if (!pixel) return {};
  const std::optional<PixelExplanation> explained = explainPixel(*pixel);
  if (!explained) return {};
  return QString::fromStdString(ExplanationLine(*explained));
}

// ---- the layout ----

void ClassicPanel::setFollowsSize(bool follows) {
  follows_size_ = follows;
  layoutControls();
  layoutView();
}

void ClassicPanel::setClassicClientSize(const QSize& size) {
  classic_client_ = size;
  layoutControls();
  layoutView();
}

// The view's room: the classic canvas area, grown by what the area has
// beyond the classic client size when the layout follows the size.
void ClassicPanel::layoutView() {
  QRect area = kClassicView;
  if (follows_size_) {
    area.setWidth(kClassicView.width() + std::max(0, width() - classic_client_.width()));
    area.setHeight(kClassicView.height() + std::max(0, height() - classic_client_.height()));
  }
  view_->setArea(area);
}

// The controls keep their distance from the right edge when the area grows;
// at the classic size and below, every control is at its classic position.
void ClassicPanel::layoutControls() {
  const int shift = follows_size_ ? std::max(0, width() - classic_client_.width()) : 0;
  for (qsizetype i = 0; i < controls_.size(); ++i)
    controls_[i]->setGeometry(classic_geometry_[i].translated(shift, 0));
}

void ClassicPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!follows_size_) return;
  layoutControls();
  layoutView();
}

// ---- the pointer and the keyboard ----

// A press that a control ignores comes on to the area; it is still a press
// on that control, so only presses on no control clear. The canvas view
// passes its right presses on to here.
void ClassicPanel::mousePressEvent(QMouseEvent* event) {
  const QWidget* child = childAt(event->position().toPoint());
  if (event->button() == Qt::RightButton && (child == nullptr || child == view_->viewport())) {
    ClearCanvas(*program_);
    return;
  }
  QWidget::mousePressEvent(event);
}

void ClassicPanel::mouseMoveEvent(QMouseEvent* event) {
  emit statusLineChanged(QString());
  QWidget::mouseMoveEvent(event);
}

void ClassicPanel::leaveEvent(QEvent* event) {
  emit statusLineChanged(QString());
  QWidget::leaveEvent(event);
}

// Watches the controls and the area itself. A left press gives a control
// the focus, as a click does; no other button and no wheel does. The
// compare key is held anywhere but in a number box, which takes it as text.
bool ClassicPanel::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  auto* widget = qobject_cast<QWidget*>(watched);
  if (widget == nullptr) return false;
  if (type == QEvent::MouseButtonPress && widget != this) {
    auto* press = static_cast<QMouseEvent*>(event);
    if (press->button() == Qt::LeftButton && widget->isEnabled() &&
        widget->focusPolicy() != Qt::NoFocus && !widget->hasFocus())
      widget->setFocus(Qt::MouseFocusReason);
    return false;
  }
  if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Backslash || qobject_cast<QLineEdit*>(widget) != nullptr)
      return false;
    if (!key->isAutoRepeat()) setCompareHeld(type == QEvent::KeyPress);
    return true;
  }
  return false;
}

}  // namespace tramelle
