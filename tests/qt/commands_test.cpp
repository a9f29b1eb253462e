// Commands from the window reach the core's dispatch: each button renders
// what the core renders, the preset list notifies, refusals are shown.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>
#include <algorithm>
#include <functional>

#include "app/control_ids.h"
#include "app/dispatch.h"
#include "app/panel_state.h"
#include "app/program.h"
#include "app/qt/presetlist.h"
#include "app/qt/textdialog.h"
#include "window_fixture.h"

namespace tramelle {
namespace {

using qt_test::Control;
using qt_test::PaintedCanvas;
using qt_test::PressButton;
using qt_test::ShowsSurface;
using qt_test::WhileModal;

// The core on its own, with the panel as plain data: what the window should show.
struct Reference {
  // The panel is declared before the program, and members are built in that order, so the panel
  // exists by the time Program takes it. Swapping the two declarations would hand Program a panel
  // that is not yet constructed.
  Reference() : program(panel) {}
  PanelState panel;
  Program program;
};

// Selecting the old text first makes the first keystroke replace it, so typing 8 leaves "8" and
// not the old value with an 8 added. The text goes in as key events, so the box's own input
// handling takes part. ASSERT_NE leaves this helper alone when the box is missing; the calling
// test runs on.
void TypeInto(const ClassicPanel& window, int box_id, const QString& text) {
  auto* box = Control<QLineEdit>(window, box_id);
  ASSERT_NE(box, nullptr);
  box->selectAll();
  QTest::keyClicks(box, text);
}

// Searches the dispatch table for the id, so a test can tell a command the core does not list from
// one that it lists but that fails.
bool CoreHasCommand(int id) {
  return std::ranges::any_of(CommandTable(), [id](const CommandRow& row) { return row.id == id; });
}

// Each id here must succeed on a freshly built program with no settings made, because the test
// below presses it as the first command and asserts that the reference's OnCommand is ok. A button
// that needs earlier input, or that opens a dialog, does not belong in this list.
constexpr int kRenderingButtons[] = {
    kOrderedDitherCommand,    kMonochromeDitherCommand, kShowSourceCommand,
    kClusterDot4Command,      kClusterDot8Command,      kRandomMatrixCommand,
    kSupercellSelect3Command, kWhiteNoiseCommand,       kGreyPictureCommand,
    kSupercellSelect2Command, kDiagonalTile5Command,    kDiagonalTile8Command,
    kCombiScreenCommand,      kModifiedRandomCommand,
};

TEST(Buttons, EachRendersWhatTheCoreRenders) {
  for (int id : kRenderingButtons) {
    SCOPED_TRACE(::testing::Message() << "button " << id);
    // A new window and a new reference for each id keep the matrices, level counts and canvas left
    // by one button from reaching the next. Both sides therefore start from the same defaults and
    // run exactly one command.
    ClassicPanel window;
    PressButton(window, id);
    Reference reference;
    ASSERT_TRUE(OnCommand(reference.program, id, 0).ok());
    EXPECT_TRUE(ShowsSurface(PaintedCanvas(window), reference.program.CanvasSurface));
  }
}

// Typed boxes, a chosen preset and the radio buttons are what the core reads.
TEST(Buttons, RenderWithTheSettingsTheUserMade) {
  // The preset has to come first. Choosing it rewrites the three level boxes, so a green level
  // typed earlier would be lost.
  ClassicPanel window;
  QTest::keyClick(Control<QComboBox>(window, kPresetList), Qt::Key_Down);
  QTest::keyClick(Control<QComboBox>(window, kPresetList), Qt::Key_Down);
  TypeInto(window, kMatrixSizeBox, "8");
  TypeInto(window, kGreenLevelBox, "3");
  QTest::mouseClick(Control<QRadioButton>(window, kEqualWeightRadio), Qt::LeftButton);
  PressButton(window, kMonochromeDitherCommand);

  Reference reference;
  // Mirrors the window's steps in the same order. SelectPreset sets the choice in the panel data,
  // and the dispatch call with kSelectionChange is the notification that makes the core act on it.
  // The green box is set to 3 after that, since the preset would otherwise overwrite it.
  reference.panel.SelectPreset(2);
  ASSERT_TRUE(OnCommand(reference.program, kPresetList, kSelectionChange).ok());
  reference.panel.SetBoxText(kMatrixSizeBox, u"8");
  reference.panel.SetBoxText(kGreenLevelBox, u"3");
  reference.panel.SetGreenEmphasisOn(false);
  ASSERT_TRUE(OnCommand(reference.program, kMonochromeDitherCommand, 0).ok());

  EXPECT_TRUE(ShowsSurface(PaintedCanvas(window), reference.program.CanvasSurface));
  // Preset 2 fills the boxes with 8, 8 and 4. The typed 3 then replaces the middle one, which
  // gives 8, 3, 4. The explicit counts matter because comparing the two pictures alone would still
  // pass if window and reference ignored the boxes alike.
  EXPECT_EQ(window.program().LevelCounts, (ChannelCounts{8, 3, 4}));
  EXPECT_EQ(window.program().GreenEmphasis, 0);
}

TEST(Buttons, BoxesAndRadioButtonsRunNothing) {
  ClassicPanel window;
  PressButton(window, kShowSourceCommand);
  // A copy, not a reference: the later comparison needs the ranks as they were before the typing.
  const Matrix64 ranks = window.program().IndexMatrix;
  TypeInto(window, kMatrixSizeBox, "8");
  TypeInto(window, kRedLevelBox, "1");
  QTest::mouseClick(Control<QRadioButton>(window, kEqualWeightRadio), Qt::LeftButton);
  // The source picture was put on the canvas first so that a render set off by typing or by the
  // radio button would show up as a changed canvas.
  EXPECT_TRUE(ShowsSurface(PaintedCanvas(window), window.program().SourceSurface));
  EXPECT_EQ(window.program().IndexMatrix, ranks);
  // The size box now says 8, yet the program still has 32, because a box is read when a command
  // runs and not while it is being edited.
  EXPECT_EQ(window.program().MatrixWidth, 32);
}

TEST(PresetList, ChoosingAPresetRewritesOnlyTheLevelBoxes) {
  ClassicPanel window;
  PressButton(window, kShowSourceCommand);
  auto* list = Control<QComboBox>(window, kPresetList);
  QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Down);
  // Two Down keys lead from the first entry, index 0, to index 2. The texts expected below are
  // those of preset 2, so a list that started elsewhere must stop the test here.
  ASSERT_EQ(list->currentIndex(), 2);
  EXPECT_EQ(Control<QLineEdit>(window, kRedLevelBox)->text(), "8");
  EXPECT_EQ(Control<QLineEdit>(window, kGreenLevelBox)->text(), "8");
  EXPECT_EQ(Control<QLineEdit>(window, kBlueLevelBox)->text(), "4");
  // The boxes now hold 8, 8, 4, but the program's own counts keep their defaults until a rendering
  // command reads the boxes.
  EXPECT_EQ(window.program().LevelCounts, ChannelCounts{});
  EXPECT_TRUE(ShowsSurface(PaintedCanvas(window), window.program().SourceSurface));
}

// One way for the preset list to notify the panel without a new choice being made. The first
// function brings the list into the state that the notification needs, such as having the focus
// before it can lose it. The second causes the notification itself, after the cluster dot has
// filled the index matrix.
struct ListNotification {
  const char* name;
  std::function<void(ClassicPanel&, QComboBox&)> before;  // ahead of the cluster dot command
  std::function<void(ClassicPanel&, QComboBox&)> notify;
};

// The rows come in pairs that undo each other: what one row does in its notify step, the next does
// in its before step. The array is const and not constexpr because std::function cannot be a
// compile-time constant here.
const ListNotification kListNotifications[] = {
    {"focus gained", [](ClassicPanel&, QComboBox&) {},
     [](ClassicPanel&, QComboBox& list) { list.setFocus(Qt::TabFocusReason); }},
    {"focus lost", [](ClassicPanel&, QComboBox& list) { list.setFocus(Qt::TabFocusReason); },
     [](ClassicPanel& window, QComboBox&) {
       // The focus moves to another widget of the same window, which makes Qt send the list a
       // focus-out event.
       Control<QLineEdit>(window, kMatrixSizeBox)->setFocus(Qt::TabFocusReason);
     }},
    {"list opened", [](ClassicPanel&, QComboBox&) {},
     [](ClassicPanel&, QComboBox& list) { list.showPopup(); }},
    {"list closed", [](ClassicPanel&, QComboBox& list) { list.showPopup(); },
     [](ClassicPanel&, QComboBox& list) { list.hidePopup(); }},
};

// After the cluster dot, IndexMatrix holds its ranks at MatrixWidth 4; any
// other notification of the list replaces them with the rebuilt 4x4 matrix,
// and leaves the boxes, the thresholds and the canvas alone.
TEST(PresetList, OtherNotificationsOnlyRebuildTheIndexMatrix) {
  for (const ListNotification& notification : kListNotifications) {
    SCOPED_TRACE(notification.name);
    ClassicPanel window;
    window.show();
    // Qt delivers focus changes to widgets of the active window, so without this wait the two
    // focus rows could send no notification at all.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* list = Control<QComboBox>(window, kPresetList);
    notification.before(window, *list);
    // click() works the button without a mouse event, so the focus or the open popup set up by the
    // before step is not disturbed by a press elsewhere in the window.
    Control<QAbstractButton>(window, kClusterDot4Command)->click();
    // The 9 serves as a marker. A notification mistaken for a new choice would rewrite the level
    // boxes and wipe it out.
    TypeInto(window, kRedLevelBox, "9");

    // A reference to the live program: the checks after the notification read the new state
    // through it, while the matrices and the canvas below are copied to keep the old state.
    const Program& program = window.program();
    // The expected matrix begins as a copy of the program's own, so entries that a 4x4 build does
    // not write hold the same values on both sides and the whole matrices can be compared.
    Matrix64 rebuilt = program.IndexMatrix;
    BayerWorkBuffers work{};
    BuildIndexMatrix(rebuilt, 4, work);
    // If the two were already equal, the check after the notification would pass even when nothing
    // had been rebuilt.
    ASSERT_NE(program.IndexMatrix, rebuilt) << "the cluster ranks must differ from the rebuild";
    const Matrix64 thresholds = program.ThresholdMatrix;
    const QImage canvas = PaintedCanvas(window);

    notification.notify(window, *list);
    EXPECT_EQ(program.IndexMatrix, rebuilt);
    EXPECT_EQ(program.ThresholdMatrix, thresholds);
    EXPECT_EQ(program.MatrixWidth, 4);
    EXPECT_EQ(Control<QLineEdit>(window, kRedLevelBox)->text(), "9");
    EXPECT_EQ(Control<QLineEdit>(window, kGreenLevelBox)->text(), "2");
    EXPECT_EQ(PaintedCanvas(window), canvas);
    // The "list opened" row leaves its popup showing, so it is closed before the window is
    // destroyed at the end of the round.
    list->hidePopup();
  }
}

// One input that a command must refuse. The last two fields are substrings looked for in the
// message: the number of the offending box and the upper end of its allowed range.
struct Refusal {
  const char* name;
  int box;
  const char* text;
  int command;
  const char* names_box;
  const char* range;
};

// The numeric rows sit just outside the limits: 1 is too few levels, 257 is one above 256, and 65
// is one above the matrix limit of 64. The command in each row must be one that reads the box in
// question, or nothing would be refused.
constexpr Refusal kRefusals[] = {
    {"level count 1", kRedLevelBox, "1", kOrderedDitherCommand, "4000", "256"},
    {"level count 257", kBlueLevelBox, "257", kClusterDot8Command, "4002", "256"},
    {"random matrix size 65", kMatrixSizeBox, "65", kRandomMatrixCommand, "4003", "64"},
    {"markup", kGreenLevelBox, "<h1>HUGE</h1><img src=x>", kOrderedDitherCommand, "4001", "256"},
};

TEST(Refusals, MessageBoxNamesTheBoxAndTheRangeAndNothingChanges) {
  for (const Refusal& refusal : kRefusals) {
    SCOPED_TRACE(refusal.name);
    ClassicPanel window;
    // Gives the window a known state to keep: the source on the canvas, default level counts and
    // matrix width 32. The last three checks of the round look for exactly that.
    PressButton(window, kShowSourceCommand);
    TypeInto(window, refusal.box, refusal.text);

    Reference reference;
    reference.panel.SetBoxText(refusal.box, QString(refusal.text).toStdU16String());
    // The reference runs the same command on the same text, and its status supplies the wording
    // that the message box must show.
    const Status status = OnCommand(reference.program, refusal.command, 0);
    ASSERT_FALSE(status.ok());

    QString shown;
    const bool opened = WhileModal([&] { PressButton(window, refusal.command); },
                                   [&](QWidget& modal) {
                                     auto* box = qobject_cast<QMessageBox*>(&modal);
                                     // Inside the lambda a failed ASSERT leaves the lambda and not
                                     // the test. The text then stays empty and the comparison
                                     // after the modal run fails as well.
                                     ASSERT_NE(box, nullptr);
                                     EXPECT_EQ(box->icon(), QMessageBox::Warning);
                                     // With Qt's default automatic format, text that looks like
                                     // markup may be laid out as rich text. Plain text shows a
                                     // typed <h1> as the characters themselves.
                                     EXPECT_EQ(box->textFormat(), Qt::PlainText);
                                     shown = box->text();
                                   });
    ASSERT_TRUE(opened);
    // The box shows both languages of the status, Japanese on the first line and English after the
    // line break.
    EXPECT_EQ(shown, QString::fromStdString(status.japanese() + "\n" + status.english()));
    EXPECT_TRUE(shown.contains(refusal.names_box)) << shown.toStdString();
    EXPECT_TRUE(shown.contains(refusal.range)) << shown.toStdString();
    EXPECT_TRUE(ShowsSurface(PaintedCanvas(window), window.program().SourceSurface));
    EXPECT_EQ(window.program().LevelCounts, ChannelCounts{});
    EXPECT_EQ(window.program().MatrixWidth, 32);
  }
}

constexpr int kDialogButtons[] = {kThresholdViewCommand, kIndexViewCommand, kSupercellViewCommand};

TEST(DialogButtons, ShowTheCoreTextAndLeaveTheCanvas) {
  for (int id : kDialogButtons) {
    SCOPED_TRACE(::testing::Message() << "button " << id);
    if (!CoreHasCommand(id)) GTEST_SKIP() << "the core has no command " << id << " yet";
    ClassicPanel window;
    PressButton(window, kOrderedDitherCommand);
    const QImage canvas = PaintedCanvas(window);

    Reference reference;
    // The reference needs the same ordered dither before the view command, because the text
    // describes matrices that the earlier command may have changed.
    ASSERT_TRUE(OnCommand(reference.program, kOrderedDitherCommand, 0).ok());
    ASSERT_TRUE(OnCommand(reference.program, id, 0).ok());
    // One text in total means that the dither added none and the view command added exactly one,
    // so back() is certainly the text of this button.
    ASSERT_EQ(reference.panel.dialog_texts().size(), 1u);
    // The core's text ends its lines with CR LF, while QPlainTextEdit gives its text back with
    // plain LF, so the endings are evened out before comparing. toString() makes a copy for
    // replace() to change, which leaves the panel's record as it was.
    const QString expected =
        QStringView(reference.panel.dialog_texts().back()).toString().replace("\r\n", "\n");

    QString shown;
    const bool opened = WhileModal([&] { PressButton(window, id); },
                                   [&](QWidget& modal) {
                                     auto* dialog = qobject_cast<TextDialog*>(&modal);
                                     ASSERT_NE(dialog, nullptr);
                                     shown = dialog->textBox()->toPlainText();
                                   });
    ASSERT_TRUE(opened);
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(PaintedCanvas(window), canvas);
  }
}

}  // namespace
}  // namespace tramelle
