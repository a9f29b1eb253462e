// The studio window around the classic area: its size, bars and menus, the
// status line, the tooltips and where the focus goes.
#include "app/qt/studiowindow.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QStatusBar>
#include <QTest>
#include <QToolTip>
#include <algorithm>

#include "app/command_table.h"
#include "app/control_ids.h"
#include "app/pixel_explanation.h"
#include "app/program.h"
#include "app/qt/canvasview.h"
#include "app/qt/classicpanel.h"
#include "app/qt/contact_sheet_dialog.h"
#include "dither/error_diffusion.h"
#include "dither/score.h"
#include "window_fixture.h"

namespace tramelle {
namespace {

using qt_test::Control;
using qt_test::PressButton;
using qt_test::ShowsSurface;

// A second window in the classic look supplies the expected sizes and positions, so the test holds
// no table of control coordinates. The studio panel must match it child by child and differ only
// in standing below the menu bar.
TEST(Studio, ClassicAreaBetweenTheBarsAndTallerByThem) {
  StudioWindow studio;
  studio.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&studio));
  // Exposure alone does not mean the pending layout events have run, and the geometry below is
  // read only after they have.
  QCoreApplication::processEvents();
  ClassicPanel& area = studio.panel();
  const int bars = studio.menuBar()->height() + studio.statusBar()->height();
  // The bars add to the height instead of eating into it: with bars of 22 and 20 pixels the frame
  // would be 460 + 42 = 502 high.
  EXPECT_EQ(studio.frameGeometry(), QRect(0, 0, 850, 460 + bars));
  // The client area of the classic window, frame and all taken off.
  StudioWindow classic_window(StudioWindow::Look::kClassic);
  classic_window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&classic_window));
  QCoreApplication::processEvents();
  const ClassicPanel& classic = classic_window.panel();
  EXPECT_EQ(area.geometry(), QRect(QPoint(0, studio.menuBar()->height()), classic.size()));
  // Each control where the classic window has it, relative to the area.
  const auto widgets = [](const ClassicPanel& window) {
    // Keeps the children in creation order and drops those that are not widgets. The loop below
    // pairs the two windows' controls by position in this list, so both looks must create them in
    // the same order.
    QList<const QWidget*> list;
    for (QObject* child : window.children())
      if (auto* widget = qobject_cast<QWidget*>(child)) list.push_back(widget);
    return list;
  };
  const QList<const QWidget*> want = widgets(classic);
  const QList<const QWidget*> got = widgets(area);
  // Has to stop the test on a mismatch, because the loop indexes both lists by the length of one.
  ASSERT_EQ(got.size(), want.size());
  for (qsizetype i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i]->geometry(), want[i]->geometry()) << i;
    // Comparing the ids as well catches two controls of equal size that were created in a
    // different order.
    EXPECT_EQ(got[i]->property(kControlIdProperty), want[i]->property(kControlIdProperty)) << i;
  }
  // The picture must also be painted at its usual place inside the area, which matching geometry
  // alone would not prove.
  PressButton(area, kDiagonalTile8Command);
  EXPECT_TRUE(ShowsSurface(qt_test::PaintedCanvas(area), area.program().CanvasSurface));
}

TEST(Studio, GrowingGivesTheViewTheRoomAndKeepsThePanelRight) {
  StudioWindow studio;
  studio.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&studio));
  ClassicPanel& area = studio.panel();
  auto* button = Control<QAbstractButton>(area, kOrderedDitherCommand);
  // right() is x + width - 1, so this is one more than the empty pixels beside the button. The
  // same formula is used after the resize, so the offset cancels out.
  const int right_gap = area.width() - button->geometry().right();
  studio.resize(studio.width() + 300, studio.height() + 200);
  QCoreApplication::processEvents();
  EXPECT_EQ(area.width() - button->geometry().right(), right_gap);
  // The view takes the whole growth: its 400x400 becomes 400 + 300 by 400 + 200, while its corner
  // stays at (10, 10).
  EXPECT_EQ(area.view().area(), QRect(10, 10, 700, 600));
  // A 400x400 picture fitted into 700x600 is shown at 1x; at 2x it would not fit.
  area.view().fit();
  EXPECT_EQ(area.view().zoom(), 1);
}

TEST(Studio, MenusHoldTheActionsAndEveryCommand) {
  StudioWindow studio;
  QStringList titles;
  // The '&' marks the keyboard mnemonic and is not part of the visible title, so it is taken out
  // before comparing. Hidden menus are skipped, and the order of the bar counts.
  for (QAction* menu : studio.menuBar()->actions())
    if (menu->isVisible()) titles << menu->text().remove('&');
  EXPECT_EQ(titles,
            QStringList({"File", "View", "Methods", "Palette", "Image", "Options", "Help"}));
  // The menu must offer exactly as many entries as the command table has rows, so a command added
  // to the table without an entry fails here.
  const QList<QAction*>& methods = studio.windowActions().methods;
  ASSERT_EQ(methods.size(), static_cast<qsizetype>(CommandTable().size()));
  // Each entry runs its command, as its button does.
  for (QAction* action : methods) {
    // An action carries its command id in data(), which identifies it whatever its text says at
    // the moment.
    if (action->data().toInt() != kCombiScreenCommand) continue;
    action->trigger();
  }
  EXPECT_EQ(studio.panel().program().CanvasCommand, kCombiScreenCommand);
  EXPECT_EQ(studio.windowActions().open->shortcut(), QKeySequence(QKeySequence::Open));
}

TEST(Studio, StatusLineExplainsThePixelUnderThePointer) {
  StudioWindow studio;
  studio.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&studio));
  ClassicPanel& area = studio.panel();
  PressButton(area, kWhiteNoiseCommand);
  // At zoom 4 the 400 pixel view shows 100 picture pixels, so centred on 200 it starts at 200 - 50
  // = 150.
  area.view().zoomTo(4);  // about the centre: the view starts at picture pixel (150, 150)
  // The 10s are the canvas corner within the panel. The rest divides by the zoom, rounding down: 9
  // / 4 = 2 and 13 / 4 = 3, hence picture pixel (152, 153).
  QTest::mouseMove(&area, QPoint(10 + 9, 10 + 13));
  const auto want = ExplainPixel(area.program(), 150 + 2, 150 + 3);
  ASSERT_TRUE(want.has_value());
  EXPECT_EQ(studio.statusLine(), QString::fromStdString(ExplanationLine(*want)));
  // The canvas ends at x = 10 + 400 = 410, so 415 is just outside it and the line must empty
  // rather than keep the last pixel.
  QTest::mouseMove(&area, QPoint(415, 200));  // between canvas and panel
  EXPECT_EQ(studio.statusLine(), "");
}

// After a rendering the status bar scores the canvas, once the presses pause; a view
// leaves the score as it was.
TEST(Studio, StatusBarScoresTheCanvasAfterEachRendering) {
  StudioWindow studio;
  studio.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&studio));
  ClassicPanel& area = studio.panel();
  // Nothing has been rendered yet, so there is no score to show.
  EXPECT_EQ(studio.scoreLine(), "");
  PressButton(area, kOrderedDitherCommand);
  // The expected text is computed from the surfaces directly, right after the press, while the
  // status bar may still be waiting for the presses to pause.
  const QString ordered = QString::fromStdString(
      ScoreText(ScoreCanvas(area.program().SourceSurface, area.program().CanvasSurface)));
  // The score comes from a delayed update, so the test polls for up to two seconds instead of
  // reading it once.
  EXPECT_TRUE(QTest::qWaitFor([&] { return studio.scoreLine() == ordered; }, 2000))
      << studio.scoreLine().toStdString();
  EXPECT_TRUE(ordered.startsWith("psnr="));
  // The second rendering goes through the menu action, so the score is shown to follow a method
  // however it was started.
  for (QAction* action : studio.windowActions().methods) {
    if (action->data().toInt() == kFloydSteinbergCommand) action->trigger();
  }
  const QString diffused = QString::fromStdString(
      ScoreText(ScoreCanvas(area.program().SourceSurface, area.program().CanvasSurface)));
  // Without this the last wait could pass on the old text: had both methods the same score, the
  // line would already match before any update.
  EXPECT_NE(diffused, ordered);
  EXPECT_TRUE(QTest::qWaitFor([&] { return studio.scoreLine() == diffused; }, 2000));
}

// View holds Compare all methods, Options the serpentine switch; a click on a cell of the
// sheet runs that method as its button would.
TEST(Studio, CompareAllPicksAMethodAndSerpentineSwitchesDiffusion) {
  StudioWindow studio;
  ClassicPanel& area = studio.panel();
  // The actions are triggered directly, so this test needs neither a shown main window nor an
  // opened menu.
  const WindowActions& a = studio.windowActions();
  QStringList view, options;
  for (QAction* menu : studio.menuBar()->actions()) {
    const QString title = menu->text().remove('&');
    if (title != "View" && title != "Options") continue;
    for (QAction* action : menu->menu()->actions()) {
      (title == "View" ? view : options) << action->text().remove('&');
    }
  }
  EXPECT_TRUE(view.contains("Compare all methods...")) << view.join("|").toStdString();
  EXPECT_TRUE(options.contains("Serpentine error diffusion"));

  // Switched on before the sheet is opened, so the method picked from it has to render with the
  // switch in effect.
  a.serpentine->trigger();
  EXPECT_TRUE(area.program().Serpentine);
  // The trigger does not return while the dialog is open, so the checks and the click run from
  // inside its event loop. An ASSERT that fails in there leaves only the lambda, not the test.
  const bool opened = qt_test::WhileModal(
      [&] { a.compare_all->trigger(); },
      [](QWidget& modal) {
        auto* dialog = qobject_cast<ContactSheetDialog*>(&modal);
        ASSERT_NE(dialog, nullptr);
        const ContactSheet& sheet = dialog->sheet();
        // Looks the cell up by its command id, so the test does not depend on the layout of the
        // sheet.
        const auto cell = std::ranges::find(sheet.cells, kStuckiCommand, &SheetCell::command_id);
        ASSERT_NE(cell, sheet.cells.end());
        // The sheet can be larger than its scroll area, so the cell is scrolled into view before
        // the click. Four pixels in from its corner lies within the cell, and both calls use the
        // sheet's own coordinates.
        dialog->scrollArea()->ensureVisible(cell->x + 4, cell->y + 4);
        QTest::mouseClick(dialog->sheetView(), Qt::LeftButton, {},
                          QPoint(cell->x + 4, cell->y + 4));
      });
  // Had no dialog appeared, none of the checks in the lambda would have run, and only this line
  // would tell.
  EXPECT_TRUE(opened);
  EXPECT_EQ(area.program().CanvasCommand, kStuckiCommand);
  // The reference comes straight from the renderer with the serpentine flag set and the window's
  // own level counts, so equality shows that the flag reached the picked method.
  Surface serpentine(area.program().SourceSurface.width(), area.program().SourceSurface.height());
  RenderErrorDiffusion(area.program().SourceSurface, serpentine, area.program().LevelCounts,
                       {.kernel = DiffusionKernel::kStucki, .serpentine = true});
  EXPECT_EQ(area.program().CanvasSurface, serpentine);
}

TEST(Tooltips, EveryControlSaysInEnglishWhatItDoes) {
  ClassicPanel window;
  for (QObject* child : window.children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    // Labels only caption other controls and need no tooltip of their own.
    if (widget == nullptr || qobject_cast<QLabel*>(widget) != nullptr) continue;
    if (qobject_cast<CanvasView*>(widget) != nullptr) continue;  // the canvas, no control
    const QString tip = widget->toolTip();
    // Puts the control's id into a failure message, since the loop otherwise gives no hint which
    // widget failed.
    SCOPED_TRACE(widget->property(kControlIdProperty).toInt());
    // The length check is what catches a missing tooltip: all_of is true for an empty string, so
    // the ASCII check below would pass it.
    EXPECT_GE(tip.size(), 10);
    EXPECT_TRUE(std::ranges::all_of(tip, [](QChar c) { return c.unicode() < 128; }))
        << tip.toStdString();
  }
  EXPECT_TRUE(Control<QWidget>(window, kOrderedDitherCommand)->toolTip().contains("Bayer"));
}

// Focus moves by a left click or Tab only; every focus change of the list
// would rebuild IndexMatrix, which stays all zeros until one happens.
TEST(Focus, RightClicksAndTheWheelDoNotMoveIt) {
  struct Case {
    int control;
    Qt::MouseButton button;
    bool takes_focus;
  };
  for (const Case c :
       {Case{kPresetList, Qt::RightButton, false}, Case{kRedLevelBox, Qt::RightButton, false},
        Case{kOrderedDitherCommand, Qt::RightButton, false},
        Case{kPresetList, Qt::MiddleButton, false}, Case{kRedLevelBox, Qt::LeftButton, true}}) {
    SCOPED_TRACE(::testing::Message() << c.control << " button " << c.button);
    // Each case gets a window of its own, so focus or matrix contents left by one case cannot
    // decide the next.
    ClassicPanel window;
    window.show();
    // hasFocus() is true only in the active window, so being merely exposed would not be enough
    // here.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QWidget* control = qt_test::FindControl(window, c.control);
    QTest::mousePress(control, c.button, {}, QPoint(5, 5));
    QTest::mouseRelease(control, c.button, {}, QPoint(5, 5));
    EXPECT_EQ(control->hasFocus(), c.takes_focus);
    const Matrix64& ranks = window.program().IndexMatrix;
    // Holds for the left click on the level box too: it takes the focus, but the list neither
    // gains nor loses it, so nothing is rebuilt.
    EXPECT_TRUE(std::ranges::all_of(ranks, [](std::int32_t rank) { return rank == 0; }));
  }
  ClassicPanel window;
  for (QObject* child : window.children()) {
    if (auto* widget = qobject_cast<QWidget*>(child)) {
      // WheelFocus includes the click and Tab bits of StrongFocus, so the masked value must be
      // compared with the whole constant. A test for nonzero would also reject controls that take
      // focus by click or Tab.
      EXPECT_NE(widget->focusPolicy() & Qt::WheelFocus, Qt::WheelFocus)
          << widget->metaObject()->className();
    }
  }
}

TEST(Focus, ALeftClickOnTheListNotifiesAsBefore) {
  ClassicPanel window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  auto* list = Control<QComboBox>(window, kPresetList);
  QTest::mousePress(list, Qt::LeftButton, {}, QPoint(5, 5));
  // The press opens the list's popup, which is closed again before the focus is read.
  list->hidePopup();
  EXPECT_TRUE(list->hasFocus());
}

}  // namespace
}  // namespace tramelle

namespace tramelle {
namespace {

// Takes the title without its '&' and returns null when no entry of the bar has it. Hidden menus
// are found as well.
QMenu* MenuTitled(const StudioWindow& studio, const QString& title) {
  for (QAction* menu : studio.menuBar()->actions())
    if (menu->text().remove('&') == title) return menu->menu();
  return nullptr;
}

// Gives the text as it stands now, which can change each time the Methods menu is about to open.
// An unknown id gives an empty string.
QString MethodText(const StudioWindow& studio, int id) {
  for (QAction* action : studio.windowActions().methods)
    if (action->data().toInt() == id) return action->text();
  return {};
}

// The literature's name first, the button's caption beside it; the sized
// methods name the size typed when the menu opens.
TEST(Studio, MethodsMenuNamesEachMethodAsTheLiteratureDoesBesideItsButton) {
  StudioWindow studio;
  auto* size = Control<QLineEdit>(studio.panel(), kMatrixSizeBox);
  // Selecting everything first makes the typed digit replace the old size instead of being added
  // to it.
  size->selectAll();
  QTest::keyClicks(size, "8");
  QMenu* methods = MenuTitled(studio, "Methods");
  ASSERT_NE(methods, nullptr);
  // The entries are renamed on this signal. Emitting it stands in for opening the menu, which
  // would put a popup on the screen.
  emit methods->aboutToShow();
  EXPECT_EQ(MethodText(studio, kOrderedDitherCommand), "Bayer 8×8 — ディザリング, size 8");
  EXPECT_EQ(MethodText(studio, kMonochromeDitherCommand),
            "Bayer on the grey picture 8×8 — 単色ディザリング, size 8");
  // The size is part of this method's name, so the 8 typed above must not show up here.
  EXPECT_EQ(MethodText(studio, kClusterDot4Command), "Clustered dot 4×4 — 4×4 cluster dot");
  EXPECT_EQ(MethodText(studio, kWhiteNoiseCommand), "White noise — 無作為");
  EXPECT_EQ(MethodText(studio, kFloydSteinbergCommand), "Floyd–Steinberg");
  size->selectAll();
  // No number can be read from this, so both the "8×8" and the "size 8" must disappear instead of
  // staying from the last opening.
  QTest::keyClicks(size, "x");
  emit methods->aboutToShow();
  EXPECT_EQ(MethodText(studio, kOrderedDitherCommand), "Bayer — ディザリング");
  // Load matrix stands where its refusal message says it does.
  EXPECT_TRUE(methods->actions().contains(studio.windowActions().load_matrix));
  EXPECT_FALSE(MenuTitled(studio, "File")->actions().contains(studio.windowActions().load_matrix));
}

// Linear light renders the canvas's method again; off again gives the canvas back.
TEST(Studio, LinearLightRendersTheCanvasAgain) {
  StudioWindow studio;
  ClassicPanel& area = studio.panel();
  PressButton(area, kClusterDot8Command);
  // Held by value, because switching the light renders into the canvas again and a reference would
  // then show the new picture.
  const Surface srgb = area.program().CanvasSurface;
  studio.windowActions().linear_light->trigger();
  EXPECT_TRUE(area.program().LinearLight);
  // The switch repeats the last method and must not count as a command of its own.
  EXPECT_EQ(area.program().CanvasCommand, kClusterDot8Command);
  EXPECT_NE(area.program().CanvasSurface, srgb);
  studio.windowActions().linear_light->trigger();
  EXPECT_EQ(area.program().CanvasSurface, srgb);
}

// The facts in words above the --explain line; neither widens the window,
// and each holds its whole text in its tooltip.
TEST(Studio, StatusBarWordsThePixelAndNeverWidensTheWindow) {
  StudioWindow studio;
  studio.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&studio));
  ClassicPanel& area = studio.panel();
  // Sets the levels by typing, as a user would, and before the rendering, which reads them.
  for (const int box : {kRedLevelBox, kGreenLevelBox, kBlueLevelBox}) {
    auto* edit = Control<QLineEdit>(area, box);
    edit->selectAll();
    QTest::keyClicks(edit, "4");
  }
  PressButton(area, kOrderedDitherCommand);
  // Taken while the status bar has no pixel text yet, so a window widened by the long line would
  // show up as a difference.
  const int width = studio.width();
  QTest::mouseMove(&area, QPoint(10 + 1, 10 + 100));
  const auto facts = ExplainPixel(area.program(), 1, 100);
  // Both values are dereferenced below, so the test has to stop if the pixel has no explanation or
  // the method used no threshold.
  ASSERT_TRUE(facts.has_value() && facts->threshold.has_value());
  const QString words = studio.learnerLine();
  EXPECT_TRUE(words.startsWith("(1, 100) ordered: red ")) << words.toStdString();
  EXPECT_TRUE(words.contains(QStringLiteral("between %1 and %2; threshold %3;")
                                 .arg(facts->bounds[0].lower)
                                 .arg(facts->bounds[0].upper)
                                 .arg(*facts->threshold)))
      << words.toStdString();
  EXPECT_EQ(studio.statusLine(), QString::fromStdString(ExplanationLine(*facts)));
  // A longer label asks for a new layout through a posted event, so the width is compared only
  // after that event has been handled.
  QCoreApplication::processEvents();
  EXPECT_EQ(studio.width(), width);
  for (const QString& line : {words, studio.statusLine()}) {
    // Any label of the bar may hold the tooltip, so the test does not tie itself to how the bar is
    // arranged.
    const auto labels = studio.statusBar()->findChildren<QLabel*>();
    EXPECT_TRUE(std::ranges::any_of(labels, [&](QLabel* l) { return l->toolTip() == line; }));
  }
  QTest::mouseMove(&area, QPoint(415, 200));
  EXPECT_EQ(studio.learnerLine(), "");
}

// A matrix view after a method that used no matrix of the store says, in
// the status bar, that the matrix shown did not make the canvas.
TEST(Studio, MatrixViewSaysWhenItsMatrixDidNotMakeTheCanvas) {
  struct Case {
    int method;
    int view;
    bool warns;
  };
  // The last two cases matter as much as the first two: they would fail if the message were shown
  // after every method.
  constexpr Case cases[] = {
      {kFloydSteinbergCommand, kThresholdViewCommand, true},
      {kWhiteNoiseCommand, kIndexViewCommand, true},
      {kOrderedDitherCommand, kThresholdViewCommand, false},
      {kBlueNoise16Command, kThresholdViewCommand, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    StudioWindow studio;
    studio.panel().runCommand(c.method, kButtonClicked);
    QString message;
    // The view opens a modal window and the press returns only when it is closed, so the message
    // is read while the matrix is on show.
    EXPECT_TRUE(qt_test::WhileModal([&] { PressButton(studio.panel(), c.view); },
                                    [&](QWidget&) { message = studio.messageLine(); }));
    EXPECT_EQ(message.contains("is not the one that made the canvas"), c.warns)
        << message.toStdString();
  }
}

// Tooltips show on hover though the window was never clicked or activated.
TEST(Tooltips, ShowOnHoverInAWindowThatIsNotActive) {
  StudioWindow studio;
  studio.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&studio));
  // A second window takes the activation away, which leaves the studio visible but inactive. The
  // ASSERTs make sure of that state, as the test would prove nothing in an active window.
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  ASSERT_FALSE(studio.isActiveWindow());
  auto* button = Control<QAbstractButton>(studio.panel(), kOrderedDitherCommand);
  QTest::mouseMove(button, QPoint(20, 10));
  // A second move to a different point makes sure the button sees the pointer moving over it, not
  // just arriving.
  QTest::mouseMove(button, QPoint(21, 11));
  // Qt shows a tooltip only after the pointer has rested for a while, hence the wait.
  EXPECT_TRUE(QTest::qWaitFor([&] { return QToolTip::isVisible(); }, 3000));
  EXPECT_EQ(QToolTip::text(), button->toolTip());
  // The tooltip belongs to the whole application and would otherwise still be up when the next
  // test starts.
  QToolTip::hideText();
}

}  // namespace
}  // namespace tramelle
