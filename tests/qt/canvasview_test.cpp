// The canvas area as a view: whole-pixel zoom, panning, scroll bars only
// when the picture does not fit, and the source shown while a key is held.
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
#include "window_fixture.h"

namespace tramelle {
namespace {

using qt_test::PaintedCanvas;
using qt_test::PressButton;
using qt_test::ShowsSurface;

Surface Crop(const Surface& surface, QRect rect) {
  Surface part(rect.width(), rect.height());
  for (int y = 0; y < rect.height(); ++y)
    for (int x = 0; x < rect.width(); ++x)
      part.SetPixel(x, y, surface.Pixel(rect.x() + x, rect.y() + y));
  return part;
}

int VisibleScrollBars(const MainWindow& window) {
  int visible = 0;
  for (QObject* child : window.children())
    if (auto* bar = qobject_cast<QScrollBar*>(child); bar != nullptr && bar->isVisibleTo(&window))
      ++visible;
  return visible;
}

TEST(Zoom, EveryPixelBecomesAWholeBlock) {
  for (int zoom : {2, 4, 32}) {
    SCOPED_TRACE(zoom);
    MainWindow window;
    PressButton(window, kCombiScreenCommand);
    window.actualSize();
    window.zoomTo(zoom);
    // From a block's edge, so that the first column shows whole.
    window.scrollViewBy(
        -QPoint(window.view().scroll().x() % zoom, window.view().scroll().y() % zoom));
    const QPoint scroll = window.view().scroll();
    const int shown = window.view().area().width() / zoom;  // the scroll bar takes the rest
    const Surface part = Crop(window.program().CanvasSurface,
                              QRect(scroll.x() / zoom, scroll.y() / zoom, shown, shown));
    const QImage painted = PaintedCanvas(window).copy(0, 0, shown * zoom, shown * zoom);
    EXPECT_TRUE(ShowsSurface(painted, part, zoom));
  }
}

// Run with QT_SCALE_FACTOR=2: at 3x every canvas pixel is a 6x6 block of
// device pixels, never blended.
TEST(HighDpi, ZoomedPixelsStayWholeBlocks) {
  MainWindow window;
  if (window.devicePixelRatio() < 2) GTEST_SKIP() << "needs a device pixel ratio of 2";
  PressButton(window, kWhiteNoiseCommand);
  window.zoomTo(3);
  window.scrollViewBy(-QPoint(window.view().scroll().x() % 3, window.view().scroll().y() % 3));
  const QPoint scroll = window.view().scroll();
  const int shown = window.view().area().width() / 3;
  const Surface part =
      Crop(window.program().CanvasSurface, QRect(scroll.x() / 3, scroll.y() / 3, shown, shown));
  EXPECT_TRUE(ShowsSurface(PaintedCanvas(window).copy(0, 0, shown * 6, shown * 6), part, 6));
}

TEST(Zoom, StepsStayWithinOneToThirtyTwoAndActualSizeShowsTheClassicCanvas) {
  MainWindow window;
  PressButton(window, kOrderedDitherCommand);
  for (int i = 0; i < 8; ++i) window.zoomIn();
  EXPECT_EQ(window.view().zoom(), 32);
  for (int i = 0; i < 8; ++i) window.zoomOut();
  EXPECT_EQ(window.view().zoom(), 1);
  window.zoomTo(8);
  window.actualSize();
  EXPECT_EQ(VisibleScrollBars(window), 0);
  EXPECT_TRUE(ShowsSurface(PaintedCanvas(window), window.program().CanvasSurface));
}

TEST(Zoom, CtrlWheelKeepsThePixelUnderThePointer) {
  MainWindow window;
  const QPointF pointer(10 + 123, 10 + 45);
  const auto before = window.view().pixelAt(pointer);
  QWheelEvent wheel(pointer, window.mapToGlobal(pointer), {}, QPoint(0, 120), Qt::NoButton,
                    Qt::ControlModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&window, &wheel);
  EXPECT_EQ(window.view().zoom(), 2);
  EXPECT_EQ(window.view().pixelAt(pointer), before);
}

TEST(Zoom, ShortcutsWorkInTheClassicWindow) {
  MainWindow window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QTest::keyClick(&window, Qt::Key_Equal, Qt::ControlModifier);
  EXPECT_EQ(window.view().zoom(), 2);
  QTest::keyClick(&window, Qt::Key_Plus, Qt::ControlModifier);
  EXPECT_EQ(window.view().zoom(), 4);
  QTest::keyClick(&window, Qt::Key_Minus, Qt::ControlModifier);
  EXPECT_EQ(window.view().zoom(), 2);
  QTest::keyClick(&window, Qt::Key_0, Qt::ControlModifier);
  EXPECT_EQ(window.view().zoom(), 1);
  QTest::keyClick(&window, Qt::Key_9, Qt::ControlModifier);
  EXPECT_TRUE(window.view().fitting());
}

TEST(Pan, DragWheelAndScrollBarsMoveThePicture) {
  MainWindow window;
  PressButton(window, kShowSourceCommand);
  window.zoomTo(4);
  EXPECT_EQ(VisibleScrollBars(window), 2);
  const QPoint start = window.view().scroll();

  // A left drag by (-40, -20) moves the view 40 and 20 pixels on.
  const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    QMouseEvent event(type, at, window.mapToGlobal(at), Qt::LeftButton, held, {});
    QApplication::sendEvent(&window, &event);
  };
  send(QEvent::MouseButtonPress, {200, 200}, Qt::LeftButton);
  send(QEvent::MouseMove, {160, 180}, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, {160, 180}, {});
  EXPECT_EQ(window.view().scroll(), start + QPoint(40, 20));

  // One notch of the wheel scrolls down, with Shift across.
  const QPoint after_drag = window.view().scroll();
  QWheelEvent down(QPointF(200, 200), QPointF(200, 200), {}, QPoint(0, -120), Qt::NoButton, {},
                   Qt::NoScrollPhase, false);
  QApplication::sendEvent(&window, &down);
  EXPECT_GT(window.view().scroll().y(), after_drag.y());
  EXPECT_EQ(window.view().scroll().x(), after_drag.x());

  // The bars follow, and moving a bar moves the view.
  QScrollBar* across = nullptr;
  for (QObject* child : window.children())
    if (auto* bar = qobject_cast<QScrollBar*>(child); bar && bar->orientation() == Qt::Horizontal)
      across = bar;
  ASSERT_NE(across, nullptr);
  EXPECT_EQ(across->value(), window.view().scroll().x());
  across->setValue(0);
  EXPECT_EQ(window.view().scroll().x(), 0);
  const int top = window.view().scroll().y();
  ASSERT_EQ(top % 4, 0);  // 600 at the start, 20 by the drag, 48 by the wheel
  const Surface part = Crop(window.program().SourceSurface, QRect(0, top / 4, 90, 90));
  EXPECT_TRUE(ShowsSurface(PaintedCanvas(window).copy(0, 0, 360, 360), part, 4));

  // Fitting needs no bars.
  window.fitView();
  EXPECT_EQ(VisibleScrollBars(window), 0);
  EXPECT_EQ(window.view().scroll(), QPoint(0, 0));
}

TEST(Compare, HoldingTheKeyShowsTheSourceAndLeavesTheCanvas) {
  MainWindow window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  PressButton(window, kModifiedRandomCommand);
  window.zoomTo(2);
  const Surface canvas = window.program().CanvasSurface;
  const QImage dithered = PaintedCanvas(window);
  window.setFocus();
  QTest::keyPress(&window, Qt::Key_Backslash);
  const QPoint scroll = window.view().scroll();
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
