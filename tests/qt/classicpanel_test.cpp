// The classic window as the user first sees it, its canvas painting and the
// right click.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <string_view>

#include "app/control_ids.h"
#include "app/program.h"
#include "app/qt/canvasview.h"
#include "app/qt/studiowindow.h"
#include "window_fixture.h"

namespace tramelle {
namespace {

using qt_test::Control;
using qt_test::PaintedCanvas;
using qt_test::PressButton;
using qt_test::ShowsSurface;

// One row of the table below. The rectangle is left, top, width and height within the panel. Ids
// need not be unique, as four labels share 2004, so the test matches rows by position and not by
// id.
struct ExpectedControl {
  const char* kind;  // Qt class
  std::u16string_view text;
  QRect rect;
  int id;
};

// Every control in the order of creation.
const ExpectedControl kExpectedControls[] = {
    {"QLabel", u"  RED", {500, 5, 50, 20}, 2001},
    {"QLabel", u"GREEN", {550, 5, 50, 20}, 2002},
    {"QLabel", u" BRUE", {600, 5, 50, 20}, 2003},
    {"QLabel", u"階調", {420, 30, 50, 20}, 2004},
    {"QLineEdit", u"2", {500, 30, 50, 20}, 4000},
    {"QLineEdit", u"2", {550, 30, 50, 20}, 4001},
    {"QLineEdit", u"2", {600, 30, 50, 20}, 4002},
    {"QLabel", u"正方行列サイズ(3,6または2のべき乗 2\uFF5E32)", {420, 90, 340, 20}, 2004},
    {"QLineEdit", u"2", {760, 90, 50, 20}, 4003},
    {"QRadioButton", u"白黒変換平均", {420, 120, 120, 20}, 7001},
    {"QRadioButton", u"白黒変換緑強調", {560, 120, 140, 20}, 7002},
    {"QPushButton", u"ディザリング", {420, 150, 180, 30}, 6001},
    {"QPushButton", u"単色ディザリング", {600, 150, 180, 30}, 6002},
    {"QPushButton", u"4\u00D74 cluster dot", {420, 180, 180, 30}, 6004},
    {"QPushButton", u"8\u00D78 cluster dot", {600, 180, 180, 30}, 6005},
    {"QPushButton", u"Ordered", {510, 210, 90, 30}, 6006},
    {"QPushButton", u"Select 3\u00D73", {600, 210, 90, 30}, 6007},
    {"QPushButton", u"無作為", {420, 210, 90, 30}, 6008},
    {"QPushButton", u"Select 2\u00D72", {690, 210, 90, 30}, 6012},
    {"QPushButton", u"Dither Tile size=5", {420, 240, 180, 30}, 6013},
    {"QPushButton", u"Dither Tile size=8", {600, 240, 180, 30}, 6014},
    {"QPushButton", u"Supercell dithering", {420, 270, 180, 30}, 6015},
    {"QPushButton", u"Modified Random", {600, 270, 180, 30}, 6017},
    {"QPushButton", u"行列確認", {420, 300, 140, 30}, 6009},
    {"QPushButton", u"白黒画像変換", {560, 300, 140, 30}, 6010},
    {"QPushButton", u"元画像表示", {700, 300, 100, 30}, 6003},
    {"QPushButton", u"簡略形行列確認", {420, 330, 140, 30}, 6011},
    {"QPushButton", u"Supercell確認", {560, 330, 140, 30}, 6016},
    {"QLabel", u"単色のとき階調が異なると色が付いてしまいます。", {420, 60, 400, 20}, 2004},
    {"QLabel",
     u"ディザリング後\uFF0C行列確認ができます。\n無作為\uFF5EDither Tileでは行列確認できません。",
     {420, 370, 400, 60},
     2004},
};

// The three kinds have no common base class with a text, so each is tried in turn; push and radio
// buttons share QAbstractButton. Any other widget gives an empty string.
QString TextOf(const QWidget& widget) {
  if (auto* label = qobject_cast<const QLabel*>(&widget)) return label->text();
  if (auto* edit = qobject_cast<const QLineEdit*>(&widget)) return edit->text();
  if (auto* button = qobject_cast<const QAbstractButton*>(&widget)) return button->text();
  return {};
}

// Takes direct children only, in the order QObject keeps them, which is the order of creation
// unless a widget is raised or lowered. The cast drops children that are not widgets.
std::vector<QWidget*> ChildWidgets(const ClassicPanel& window) {
  std::vector<QWidget*> widgets;
  for (QObject* child : window.children())
    if (auto* widget = qobject_cast<QWidget*>(child)) widgets.push_back(widget);
  return widgets;
}

TEST(StartUp, EveryControlInPlaceInCreationOrder) {
  ClassicPanel window;
  const std::vector<QWidget*> widgets = ChildWidgets(window);
  // The controls, the preset list, then the canvas view at the classic canvas area.
  ASSERT_EQ(widgets.size(), std::size(kExpectedControls) + 2);
  // The view has to be the last child created for this to find it, and the preset list the one
  // before it.
  auto* view = qobject_cast<CanvasView*>(widgets.back());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->geometry(), QRect(10, 10, 400, 400));
  EXPECT_EQ(view->area(), QRect(10, 10, 400, 400));
  for (std::size_t i = 0; i < std::size(kExpectedControls); ++i) {
    const ExpectedControl& want = kExpectedControls[i];
    const QWidget& got = *widgets[i];
    SCOPED_TRACE(::testing::Message() << "control " << i + 1 << ", id " << want.id);
    // Compares the exact class name, so a subclass with its own meta-object would not pass for its
    // base.
    EXPECT_STREQ(got.metaObject()->className(), want.kind);
    EXPECT_EQ(TextOf(got), QStringView(want.text).toString());
    EXPECT_EQ(got.geometry(), want.rect);
    // A missing property reads as 0, which no row uses, so a control without an id fails too.
    EXPECT_EQ(got.property(kControlIdProperty).toInt(), want.id);
    // Asks relative to the window, which this test never shows.
    EXPECT_TRUE(got.isVisibleTo(&window));
  }

  auto* list = qobject_cast<QComboBox*>(widgets[std::size(kExpectedControls)]);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->property(kControlIdProperty).toInt(), kPresetList);
  EXPECT_EQ(list->pos(), QPoint(700, 27));
  EXPECT_EQ(list->width(), 120);
  EXPECT_FALSE(list->isEditable());
  const QStringList items = {"8色(3bits)", "64色(6bits)", "256色(83bits)", "4,096色(12bits)",
                             "32,768色(15bits)"};
  ASSERT_EQ(list->count(), items.size());
  for (int i = 0; i < list->count(); ++i) EXPECT_EQ(list->itemText(i), items[i]);
  EXPECT_EQ(list->currentIndex(), 0);
  EXPECT_GE(list->maxVisibleItems(), 5);
}

TEST(StartUp, StatesTitleAndGeometry) {
  StudioWindow classic(StudioWindow::Look::kClassic);
  classic.show();
  // The frame's size is known only once the window system has placed the window.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&classic));

  EXPECT_EQ(classic.windowTitle(), "Tramelle");
  // The outer rectangle, frame included where the platform draws one.
  QCoreApplication::processEvents();
  EXPECT_EQ(classic.frameGeometry(), QRect(0, 0, 850, 460));
  // The panel is the whole client area.
  EXPECT_EQ(classic.panel().geometry(), QRect(QPoint(0, 0), classic.size()));
  const ClassicPanel& window = classic.panel();

  for (int id : {kRedLevelBox, kGreenLevelBox, kBlueLevelBox, kMatrixSizeBox}) {
    auto* box = Control<QLineEdit>(window, id);
    ASSERT_NE(box, nullptr);
    // The mask removes the vertical part, which a line edit also carries and which does not matter
    // here.
    EXPECT_EQ(box->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter) << id;
    EXPECT_TRUE(box->hasFrame()) << id;
  }
  auto* equal = Control<QRadioButton>(window, kEqualWeightRadio);
  auto* green = Control<QRadioButton>(window, kGreenEmphasisRadio);
  EXPECT_FALSE(equal->isChecked());
  EXPECT_TRUE(green->isChecked());
  // Without word wrap, a label breaks only at the line feeds in its text.
  EXPECT_FALSE(Control<QLabel>(window, 2004)->wordWrap());

  // The initial selection of preset 0 notified nothing: such a notification
  // would have rebuilt IndexMatrix, which still holds only zeros.
  QCoreApplication::processEvents();
  // Pending events were handled just before, so a queued notification would have arrived by now as
  // well.
  const Matrix64& ranks = window.program().IndexMatrix;
  EXPECT_TRUE(std::ranges::all_of(ranks, [](std::int32_t rank) { return rank == 0; }));
}

TEST(StartUp, RadioButtonsFormOneGroup) {
  ClassicPanel window;
  auto* equal = Control<QRadioButton>(window, kEqualWeightRadio);
  auto* green = Control<QRadioButton>(window, kGreenEmphasisRadio);
  // Green emphasis starts out checked, so the first click goes to the other button; the second
  // shows that the group works in both directions.
  QTest::mouseClick(equal, Qt::LeftButton);
  EXPECT_TRUE(equal->isChecked());
  EXPECT_FALSE(green->isChecked());
  QTest::mouseClick(green, Qt::LeftButton);
  EXPECT_FALSE(equal->isChecked());
  EXPECT_TRUE(green->isChecked());
}

TEST(Paint, FirstPaintIsTheWhiteCanvasOnWhite) {
  ClassicPanel window;
  // A new Surface is white, so this one stands for the untouched canvas.
  EXPECT_TRUE(ShowsSurface(PaintedCanvas(window), Surface(400, 400)));
  const QImage whole = window.grab().toImage();
  // The canvas covers 10 to 409 both ways. The points lie in the margin before it, in the gap
  // before the controls at 420, and below everything on the left and right. The mask drops the
  // alpha byte.
  for (QPoint outside : {QPoint(5, 5), QPoint(415, 200), QPoint(405, 455), QPoint(845, 455)})
    EXPECT_EQ(whole.pixel(outside) & 0xFFFFFFu, 0xFFFFFFu) << outside.x() << "," << outside.y();
}

TEST(Paint, RepaintShowsTheSameCanvasAgain) {
  ClassicPanel window;
  PressButton(window, kOrderedDitherCommand);
  const QImage first = PaintedCanvas(window);
  // At a height of 400 the window cuts the canvas, which ends at 410, so growing back uncovers a
  // part that must be painted again.
  window.resize(600, 400);
  window.resize(850, 460);
  EXPECT_EQ(PaintedCanvas(window), first);
  EXPECT_TRUE(ShowsSurface(first, window.program().CanvasSurface));
}

// Run with QT_SCALE_FACTOR=2: every canvas pixel a 2x2 block, never blended.
TEST(HighDpi, CanvasPixelsBecomeBlocks) {
  ClassicPanel window;
  if (window.devicePixelRatio() < 2) GTEST_SKIP() << "needs a device pixel ratio of 2";
  PressButton(window, kShowSourceCommand);
  // The grabbed image is in device pixels, so at actual size each canvas pixel is 2 wide and high.
  EXPECT_TRUE(ShowsSurface(PaintedCanvas(window), window.program().SourceSurface, 2));
}

// The canvas view's viewport, where a press on the canvas lands first.
constexpr int kCanvasViewport = -1;

// One place to press. The meaning of control decides the target: 0, kCanvasViewport or a control's
// id, and point is in that target's own coordinates.
struct RightPress {
  const char* where;
  int control;   // 0: the window's own area
  QPoint point;  // in the window, or in the control
  bool clears;
};

// The canvas starts at (10, 10), so (210, 210) in the window and (200, 200) in the viewport are
// the same spot, reached by two routes. (830, 445) lies below the lowest label, which ends at 430.
constexpr RightPress kRightPresses[] = {
    {"canvas middle", 0, {210, 210}, true},
    {"canvas corner", 0, {10, 10}, true},
    {"canvas, as the view receives it", kCanvasViewport, {200, 200}, true},
    {"between canvas and panel", 0, {415, 200}, true},
    {"below the panel", 0, {830, 445}, true},
    {"push button", kOrderedDitherCommand, {90, 15}, false},
    {"label", 2001, {25, 10}, true},  // labels let clicks through to the window
    {"level box", kRedLevelBox, {25, 10}, false},
    {"radio button", kEqualWeightRadio, {10, 10}, false},
    {"preset list", kPresetList, {20, 10}, false},
};

TEST(RightClick, ClearsOnTheWindowAreaOnlyNotOnAControl) {
  for (const RightPress& press : kRightPresses) {
    SCOPED_TRACE(press.where);
    // A new window for each place, so that a clear from one press cannot pass for the next.
    ClassicPanel window;
    // Shows the photograph first, so that a cleared canvas can be told from one left alone.
    PressButton(window, kShowSourceCommand);
    QWidget* target = press.control == 0 ? &window
                      : press.control == kCanvasViewport
                          ? window.view().viewport()
                          : qt_test::FindControl(window, press.control);
    ASSERT_NE(target, nullptr);
    QTest::mousePress(target, Qt::RightButton, {}, press.point);
    QTest::mouseRelease(target, Qt::RightButton, {}, press.point);
    // The two branches give a temporary copy, not a reference into the program, and binding it to
    // a const reference keeps it alive to the end of the loop body.
    const Surface& expected = press.clears ? Surface(400, 400) : window.program().SourceSurface;
    EXPECT_TRUE(ShowsSurface(PaintedCanvas(window), expected));
  }
}

}  // namespace
}  // namespace tramelle
