// The canvas area as a view: whole-pixel zoom, panning, scroll bars only
// when the picture does not fit, and the source shown while a key is held.
#include "app/qt/canvasview.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include "app/control_ids.h"
#include "app/program.h"
#include "app/qt/studiowindow.h"
#include "window_fixture.h"

namespace tramelle {
namespace {

using qt_test::PaintedCanvas;
using qt_test::PressButton;
using qt_test::ShowsSurface;

// Copies the rectangle pixel by pixel into a surface of its own size. There is no clipping:
// callers must pass a rectangle that lies inside the surface.
Surface Crop(const Surface& surface, QRect rect) {
  Surface part(rect.width(), rect.height());
  for (int y = 0; y < rect.height(); ++y)
    for (int x = 0; x < rect.width(); ++x)
      part.SetPixel(x, y, surface.Pixel(rect.x() + x, rect.y() + y));
  return part;
}

// isVisibleTo asks whether a bar would show if the window did, so the count also works for a
// window that was never shown. findChildren searches at any depth, which reaches the bars inside
// the view.
int VisibleScrollBars(const ClassicPanel& window) {
  int visible = 0;
  for (QScrollBar* bar : window.findChildren<QScrollBar*>())
    if (bar->isVisibleTo(&window)) ++visible;
  return visible;
}

TEST(Zoom, EveryPixelBecomesAWholeBlock) {
  for (int zoom : {2, 4, 32}) {
    SCOPED_TRACE(zoom);
    ClassicPanel window;
    PressButton(window, kCombiScreenCommand);
    window.view().actualSize();
    window.view().zoomTo(zoom);
    // From a block's edge, so that the first column shows whole.
    window.view().scrollBy(
        -QPoint(window.view().scroll().x() % zoom, window.view().scroll().y() % zoom));
    const QPoint scroll = window.view().scroll();
    // The division drops a partly shown last block: a width of 390 at zoom 32 would give 12
    // blocks, 384 pixels.
    const int shown = window.view().area().width() / zoom;  // the scroll bar takes the rest
    // The scroll is now a multiple of the zoom, so these divisions are exact and name the canvas
    // pixel at the top left corner.
    const Surface part = Crop(window.program().CanvasSurface,
                              QRect(scroll.x() / zoom, scroll.y() / zoom, shown, shown));
    const QImage painted = PaintedCanvas(window).copy(0, 0, shown * zoom, shown * zoom);
    EXPECT_TRUE(ShowsSurface(painted, part, zoom));
  }
}

// What the whole viewport must show: at viewport pixel (x, y) the canvas
// pixel ((x + scroll.x) / zoom, (y + scroll.y) / zoom), white beyond the canvas.
::testing::AssertionResult ShowsView(const CanvasView& view, const Surface& surface) {
  // The conversion gives one known pixel format whatever format the platform's pixmap had.
  const QImage painted = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QPoint scroll = view.scroll();
  for (int y = 0; y < painted.height(); ++y) {
    for (int x = 0; x < painted.width(); ++x) {
      // Rounding down handles a scroll within a block: at zoom 3 and scroll 5, column 0 gives 5 /
      // 3 = 1 and column 1 gives 6 / 3 = 2, so one screen column of canvas pixel 1 is left.
      const int px = (x + scroll.x()) / view.zoom();
      const int py = (y + scroll.y()) / view.zoom();
      const bool inside = px < surface.width() && py < surface.height();
      const ColourWord want = inside ? surface.Pixel(px, py) : 0xFFFFFFu;
      const QRgb shown = painted.pixel(x, y);
      // The channels are compared through each type's own accessors, so nothing depends on QRgb
      // and ColourWord holding them in the same order.
      if (qRed(shown) != RedOf(want) || qGreen(shown) != GreenOf(want) ||
          qBlue(shown) != BlueOf(want))
        return ::testing::AssertionFailure()
               << "viewport pixel (" << x << ", " << y << ") at zoom " << view.zoom()
               << ", scroll (" << scroll.x() << ", " << scroll.y() << ") shows #"
               << QString::number(shown & 0xFFFFFFu, 16).toStdString() << ", expected word 0x"
               << QString::number(want, 16).toStdString();
    }
  }
  return ::testing::AssertionSuccess();
}

// A view larger than the picture at small zooms, scrolled to places off the
// blocks' edges, then the same place after a new canvas and after a pan:
// what was drawn for one of them must never show for another.
TEST(Zoom, EveryZoomAndScrollShowsTheCanvasAndWhiteBeyondIt) {
  StudioWindow studio;
  studio.show();
  studio.resize(1600, 1000);
  // Lets the resize reach the layout before the viewport's width is read.
  QApplication::processEvents();
  ClassicPanel& panel = studio.panel();
  CanvasView& view = panel.view();
  // A canvas 400 pixels wide takes 800 at zoom 2, so only a wider viewport has white beyond it at
  // zooms 1 and 2.
  ASSERT_GT(view.viewport()->width(), 800);
  PressButton(panel, kCombiScreenCommand);
  // Most scrolls lie off a block's edge, such as 123 at zoom 5, which is 24 blocks and 3 pixels.
  // 99999 lies past the end: 400 pixels at zoom 31 make 12400. ShowsView reads the scroll back
  // from the view, so it checks the place really reached.
  const struct {
    int zoom;
    QPoint scroll;
  } cases[] = {{1, {0, 0}},        {2, {0, 0}},          {3, {5, 7}},   {5, {123, 1}},
               {16, {2001, 3333}}, {31, {99999, 99999}}, {32, {17, 29}}};
  for (const auto& c : cases) {
    view.zoomTo(c.zoom);
    // scrollBy takes a distance, so the difference from the present scroll leads to the wanted
    // place. It has to follow zoomTo, which may itself move the scroll.
    view.scrollBy(c.scroll - view.scroll());
    SCOPED_TRACE(c.zoom);
    EXPECT_TRUE(ShowsView(view, panel.program().CanvasSurface));
  }
  // Zoom and scroll stay as the last case left them, so only the new canvas can change the view,
  // and a drawing kept from the old one would fail.
  PressButton(panel, kWhiteNoiseCommand);
  EXPECT_TRUE(ShowsView(view, panel.program().CanvasSurface));
  // At zoom 32 this is less than a block, so nearly all that was drawn could be reused, but
  // shifted by exactly this much.
  view.scrollBy({-1, -3});
  EXPECT_TRUE(ShowsView(view, panel.program().CanvasSurface));
}

// Run with QT_SCALE_FACTOR=2: at 3x every canvas pixel is a 6x6 block of
// device pixels, never blended.
TEST(HighDpi, ZoomedPixelsStayWholeBlocks) {
  ClassicPanel window;
  if (window.devicePixelRatio() < 2) GTEST_SKIP() << "needs a device pixel ratio of 2";
  PressButton(window, kWhiteNoiseCommand);
  window.view().zoomTo(3);
  window.view().scrollBy(-QPoint(window.view().scroll().x() % 3, window.view().scroll().y() % 3));
  const QPoint scroll = window.view().scroll();
  // area and scroll count logical pixels while the grabbed image counts device pixels. Each canvas
  // pixel is 3 logical and so 6 device pixels wide, hence the factor 6 in the copy below.
  const int shown = window.view().area().width() / 3;
  const Surface part =
      Crop(window.program().CanvasSurface, QRect(scroll.x() / 3, scroll.y() / 3, shown, shown));
  EXPECT_TRUE(ShowsSurface(PaintedCanvas(window).copy(0, 0, shown * 6, shown * 6), part, 6));
}

TEST(Zoom, StepsStayWithinOneToThirtyTwoAndActualSizeShowsTheClassicCanvas) {
  ClassicPanel window;
  PressButton(window, kOrderedDitherCommand);
  // Steps double the zoom, so five lead from 1 to 32 and the other three must leave it there. The
  // way down is checked in the same manner.
  for (int i = 0; i < 8; ++i) window.view().zoomIn();
  EXPECT_EQ(window.view().zoom(), 32);
  for (int i = 0; i < 8; ++i) window.view().zoomOut();
  EXPECT_EQ(window.view().zoom(), 1);
  // Zooming in first gives actualSize a larger zoom and its scroll bars to undo.
  window.view().zoomTo(8);
  window.view().actualSize();
  EXPECT_EQ(VisibleScrollBars(window), 0);
  EXPECT_TRUE(ShowsSurface(PaintedCanvas(window), window.program().CanvasSurface));
}

TEST(Zoom, CtrlWheelKeepsThePixelUnderThePointer) {
  ClassicPanel window;
  QWidget* viewport = window.view().viewport();
  const QPointF pointer(123, 45);
  // Taken before the event, since afterwards the same point is looked up at the new zoom and
  // scroll.
  const auto before = window.view().pixelAt(pointer);
  // An angle of 120 is one notch of an ordinary wheel. The event goes to the viewport, where a
  // scroll area receives its wheel events, with the pointer in that widget's coordinates.
  QWheelEvent wheel(pointer, viewport->mapToGlobal(pointer), {}, QPoint(0, 120), Qt::NoButton,
                    Qt::ControlModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(viewport, &wheel);
  EXPECT_EQ(window.view().zoom(), 2);
  EXPECT_EQ(window.view().pixelAt(pointer), before);
}

TEST(Zoom, ShortcutsWorkInTheClassicWindow) {
  StudioWindow window(StudioWindow::Look::kClassic);
  window.show();
  // Shortcuts are matched for the active window, so the keys would do nothing before this.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  const CanvasView& view = window.panel().view();
  // Both the equals and the plus key zoom in, because on many keyboards plus is the shifted equals
  // key.
  QTest::keyClick(&window, Qt::Key_Equal, Qt::ControlModifier);
  EXPECT_EQ(view.zoom(), 2);
  QTest::keyClick(&window, Qt::Key_Plus, Qt::ControlModifier);
  EXPECT_EQ(view.zoom(), 4);
  QTest::keyClick(&window, Qt::Key_Minus, Qt::ControlModifier);
  EXPECT_EQ(view.zoom(), 2);
  QTest::keyClick(&window, Qt::Key_0, Qt::ControlModifier);
  EXPECT_EQ(view.zoom(), 1);
  QTest::keyClick(&window, Qt::Key_9, Qt::ControlModifier);
  EXPECT_TRUE(view.fitting());
}

TEST(Pan, DragWheelAndScrollBarsMoveThePicture) {
  ClassicPanel window;
  PressButton(window, kShowSourceCommand);
  window.view().zoomTo(4);
  // At zoom 4 a 400-pixel picture is 1600 wide and high, too large in both directions.
  EXPECT_EQ(VisibleScrollBars(window), 2);
  const QPoint start = window.view().scroll();

  // A left drag by (-40, -20) moves the view 40 and 20 pixels on.
  QWidget* viewport = window.view().viewport();
  // held is the button state the event reports: left for the press and the move, none for the
  // release. sendEvent delivers at once, so the scroll can be read straight after.
  const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    QMouseEvent event(type, at, viewport->mapToGlobal(at), Qt::LeftButton, held, {});
    QApplication::sendEvent(viewport, &event);
  };
  send(QEvent::MouseButtonPress, {190, 190}, Qt::LeftButton);
  send(QEvent::MouseMove, {150, 170}, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, {150, 170}, {});
  EXPECT_EQ(window.view().scroll(), start + QPoint(40, 20));

  // One notch of the wheel scrolls down, with Shift across.
  const QPoint after_drag = window.view().scroll();
  QWheelEvent down(QPointF(190, 190), QPointF(200, 200), {}, QPoint(0, -120), Qt::NoButton, {},
                   Qt::NoScrollPhase, false);
  QApplication::sendEvent(viewport, &down);
  // A negative angle turns the wheel towards the user, which moves the view down. The distance is
  // left open here, but across nothing may move.
  EXPECT_GT(window.view().scroll().y(), after_drag.y());
  EXPECT_EQ(window.view().scroll().x(), after_drag.x());

  // The bars follow, and moving a bar moves the view.
  QScrollBar* across = nullptr;
  for (QScrollBar* bar : window.findChildren<QScrollBar*>())
    if (bar->orientation() == Qt::Horizontal) across = bar;
  ASSERT_NE(across, nullptr);
  EXPECT_EQ(across->value(), window.view().scroll().x());
  across->setValue(0);
  EXPECT_EQ(window.view().scroll().x(), 0);
  const int top = window.view().scroll().y();
  // The start of 600 is the middle: (1600 - 400) / 2. The sum 668 is a multiple of 4, so row 668 /
  // 4 = 167 begins exactly at the top edge.
  ASSERT_EQ(top % 4, 0);  // 600 at the start, 20 by the drag, 48 by the wheel
  // 90 pixels at zoom 4 cover 360, which keeps the compared part clear of the scroll bars.
  const Surface part = Crop(window.program().SourceSurface, QRect(0, top / 4, 90, 90));
  EXPECT_TRUE(ShowsSurface(PaintedCanvas(window).copy(0, 0, 360, 360), part, 4));

  // Fitting needs no bars.
  window.view().fit();
  EXPECT_EQ(VisibleScrollBars(window), 0);
  EXPECT_EQ(window.view().scroll(), QPoint(0, 0));
}

TEST(Compare, HoldingTheKeyShowsTheSourceAndLeavesTheCanvas) {
  ClassicPanel window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  PressButton(window, kModifiedRandomCommand);
  window.view().zoomTo(2);
  // Canvas and painting are both kept: one shows that the program's data was left alone, the other
  // that the view returns to what it drew before.
  const Surface canvas = window.program().CanvasSurface;
  const QImage dithered = PaintedCanvas(window);
  window.setFocus();
  // A press without its release holds the key down for the checks that follow.
  QTest::keyPress(&window, Qt::Key_Backslash);
  const QPoint scroll = window.view().scroll();
  // 190 source pixels at zoom 2 fill 380, short of the scroll bars. The scroll is the one in force
  // while the key is held, so the source must appear at the same place as the canvas did.
  EXPECT_TRUE(ShowsSurface(
      PaintedCanvas(window).copy(0, 0, 380, 380),
      Crop(window.program().SourceSurface, QRect(scroll.x() / 2, scroll.y() / 2, 190, 190)), 2));
  EXPECT_EQ(window.view().zoom(), 2);
  EXPECT_EQ(window.view().scroll(), scroll);
  QTest::keyRelease(&window, Qt::Key_Backslash);
  EXPECT_EQ(PaintedCanvas(window), dithered);
  EXPECT_EQ(window.program().CanvasSurface, canvas);
}

}  // namespace
}  // namespace tramelle
