// The lens: the matrix over the zoomed canvas, its pixel cursor on the
// keyboard, and the steps it words, checked against the matrix store and
// against tramelle-cli --explain.
#include <gtest/gtest.h>

#include <QAction>
#include <QDockWidget>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include "app/command_table.h"
#include "app/control_ids.h"
#include "app/program.h"
#include "app/qt/canvasview.h"
#include "app/qt/classicpanel.h"
#include "app/qt/studiowindow.h"
#include "matrix/matrix_store.h"
#include "window_fixture.h"

namespace tramelle {
namespace {

using qt_test::Control;

// An empty text leaves the box at the value it already has. The table of cases below uses this for
// methods that are run without choosing a matrix size; otherwise the typed text replaces the old
// one.
void Type(ClassicPanel& panel, int box, const QString& text) {
  if (text.isEmpty()) return;
  auto* edit = Control<QLineEdit>(panel, box);
  edit->selectAll();
  QTest::keyClicks(edit, text);
}

// tramelle-cli's --explain line for pixel `pixel` after the window's own
// replayed command.
QString CliExplanation(const StudioWindow& studio, QPoint pixel) {
  // The replayed command is a line written for a shell, so /bin/sh is left to split and unquote
  // its arguments before --explain is added. A timeout or a nonzero exit gives an empty string,
  // which the caller must check before looking up fields in it.
  const QString line = studio.replayCommand();
  QProcess shell;
  shell.start("/bin/sh",
              {"-c", QStringLiteral(TRAMELLE_CLI_PATH) + qt_test::ReplayArguments(line) +
                         QStringLiteral(" --explain %1,%2").arg(pixel.x()).arg(pixel.y())});
  if (!shell.waitForFinished(30000) || shell.exitCode() != 0) return {};
  return QString::fromUtf8(shell.readAllStandardOutput()).trimmed();
}

// Picks the value out of a line of name=value pairs separated by spaces. The name must follow a
// space or the start of the line, so it cannot match the tail of a longer name. The value ends at
// the next white space, and a missing field gives an empty string.
QString Field(const QString& line, const QString& name) {
  const QRegularExpression field("(?:^| )" + name + "=(\\S+)");
  return field.match(line).captured(1);
}

TEST(Lens, OffAtFirstAndAbsentFromTheClassicWindow) {
  StudioWindow studio;
  EXPECT_FALSE(studio.panel().view().lensOn());
  EXPECT_EQ(studio.panel().view().focusPolicy(), Qt::NoFocus);
  // The window is not shown in this test, so isVisible() would be false for any child.
  // isVisibleTo() asks instead whether the dock would appear along with the window.
  EXPECT_FALSE(studio.findChild<QDockWidget*>()->isVisibleTo(&studio));
  StudioWindow classic(StudioWindow::Look::kClassic);
  EXPECT_FALSE(classic.actions().contains(classic.windowActions().lens));
  EXPECT_EQ(classic.findChild<QDockWidget*>(), nullptr);
}

// Each cell of the lens carries the threshold of the matrix store, the grid
// is the matrix's tile, and the cursor's cell is outlined on the screen.
TEST(Lens, CellsCarryTheMatrixStoreAndTheCursorMovesByPixelAndTile) {
  StudioWindow studio;
  studio.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&studio));
  ClassicPanel& panel = studio.panel();
  Type(panel, kMatrixSizeBox, "8");
  qt_test::PressButton(panel, kOrderedDitherCommand);
  // Taken before the lens is switched on; the last check expects the window to return to exactly
  // this width.
  const int window_width = studio.width();
  studio.windowActions().lens->trigger();
  CanvasView& view = panel.view();
  ASSERT_TRUE(view.lensShows());
  EXPECT_GE(view.zoom(), CanvasView::kLensZoom);
  EXPECT_GT(studio.width(), window_width);  // the panel comes beside the classic area
  EXPECT_EQ(view.lensTile(), QSize(8, 8));
  const Program& program = panel.program();
  // Sixteen pixels each way cover two full periods of the 8 by 8 tile, so the repetition is
  // checked as well as the values.
  for (int y = 50; y < 66; ++y) {
    for (int x = 100; x < 116; ++x) {
      // The matrix is stored by column: x picks the block of kMatrixEdge entries and y the place
      // within it, whatever the size of the tile. Pixel (100, 50) with size 8 gives column 4 and
      // row 2, so the index is 4 * kMatrixEdge + 2.
      const auto want = program.ThresholdMatrix[static_cast<std::size_t>(
          (x % program.MatrixWidth) * kMatrixEdge + y % program.MatrixHeight)];
      EXPECT_EQ(view.lens()->threshold(QPoint(x, y)), want) << x << "," << y;
    }
  }

  const QPoint start = view.pixelCursor();
  QTest::keyClick(&view, Qt::Key_Right);
  QTest::keyClick(&view, Qt::Key_Right);
  QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
  // A plain arrow moves by one pixel and Shift with an arrow by one tile, here 8. Two to the right
  // and one tile down give (+2, +8), and the tile to the left that follows makes x 2 - 8 = -6.
  EXPECT_EQ(view.pixelCursor(), start + QPoint(2, 8));
  QTest::keyClick(&view, Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_EQ(view.pixelCursor(), start + QPoint(-6, 8));
  EXPECT_TRUE(studio.lensSteps().startsWith(
      QStringLiteral("Pixel (%1, %2)").arg(start.x() - 6).arg(start.y() + 8)))
      << studio.lensSteps().toStdString();
  EXPECT_TRUE(studio.lensSteps().contains(QStringLiteral("Bayer 8×8 — ディザリング, size 8")));
  // Kept within the picture, and in sight.
  for (int i = 0; i < 80; ++i) QTest::keyClick(&view, Qt::Key_Up, Qt::ShiftModifier);
  // Eighty steps of 8 ask for 640 pixels upwards, and the cursor has to stop at the top row
  // instead of leaving the picture.
  EXPECT_EQ(view.pixelCursor().y(), 0);
  EXPECT_TRUE(view.viewport()->rect().contains(view.cellRect(view.pixelCursor())));

  // The cursor's outline is painted over its cell.
  const QImage shown = view.viewport()->grab().toImage();
  const QRect cell = view.cellRect(view.pixelCursor());
  // The sample is taken one pixel below the cell's top edge, where the outline runs. The middle of
  // the cell would show its number or its fill instead.
  EXPECT_EQ(QColor(shown.pixel(cell.center().x(), cell.top() + 1)), QColor(255, 170, 0));

  studio.windowActions().lens->trigger();
  EXPECT_FALSE(view.lensOn());
  EXPECT_EQ(studio.width(), window_width);
}

// The panel's numbers for the cursor's pixel are those of tramelle-cli
// --explain after the same presses, and the level it names is the canvas.
TEST(Lens, StepsAgreeWithTheCommandLineExplanation) {
  // One method with the texts to type beforehand. The fields are strings because they go in as
  // keystrokes, and an empty size means that the box is left alone.
  struct Case {
    const char* name;
    QString red, green, blue, size;
    int command;
    bool linear;
  };
  const Case cases[] = {
      {"bayer 4 levels", "4", "4", "4", "8", kOrderedDitherCommand, false},
      {"bayer linear", "4", "3", "6", "4", kOrderedDitherCommand, true},
      {"mono", "3", "3", "3", "8", kMonochromeDitherCommand, false},
      {"cluster8", "2", "5", "2", "", kClusterDot8Command, false},
      {"select3", "3", "2", "2", "", kSupercellSelect3Command, false},
      {"supercell", "2", "2", "8", "", kCombiScreenCommand, true},
      {"modified random", "6", "6", "6", "", kModifiedRandomCommand, false},
      {"tile5", "2", "2", "2", "", kDiagonalTile5Command, false},
      {"floyd-steinberg", "2", "2", "2", "", kFloydSteinbergCommand, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StudioWindow studio;
    studio.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&studio));
    ClassicPanel& panel = studio.panel();
    Type(panel, kRedLevelBox, c.red);
    Type(panel, kGreenLevelBox, c.green);
    Type(panel, kBlueLevelBox, c.blue);
    Type(panel, kMatrixSizeBox, c.size);
    // The light setting and the boxes come before the command, as the command renders with what it
    // finds at that moment.
    if (c.linear) studio.setLinearLight(true);
    panel.runCommand(c.command, kButtonClicked);
    studio.setLensOn(true);
    CanvasView& view = panel.view();
    // Moves the cursor away from its starting place, so the pixel compared is one that was reached
    // by the keyboard and whose steps had to be worded anew.
    QTest::keyClick(&view, Qt::Key_Left);
    QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
    const QPoint pixel = view.pixelCursor();
    const QString cli = CliExplanation(studio, pixel);
    ASSERT_FALSE(cli.isEmpty());
    const QString steps = studio.lensSteps();
    EXPECT_TRUE(steps.contains(
        QStringLiteral("Source %1, canvas %2").arg(Field(cli, "source"), Field(cli, "canvas"))))
        << steps.toStdString() << "\n"
        << cli.toStdString();
    const QString threshold = Field(cli, "threshold");
    if (threshold == "none") {
      // The lens holds its threshold lookup as a callable. For a method without a threshold matrix
      // it must be empty, so it is tested here and not called.
      EXPECT_FALSE(view.lens()->threshold);  // no numbers in the cells
      const QStringList wanted = Field(cli, "wanted").split(',');
      const QStringList error = Field(cli, "error").split(',');
      ASSERT_EQ(wanted.size(), 3) << cli.toStdString();
      ASSERT_EQ(error.size(), 3) << cli.toStdString();
      for (int k = 0; k < 3; ++k) {
        // The pattern skips exactly two lines between the wanted value and the error passed on, so
        // both numbers have to come from the same channel's block and not from two different ones.
        const QRegularExpression block(
            QStringLiteral("  value with it +%1\\n(?:.*\\n){2}  error passed on %2")
                .arg(wanted[k], error[k]));
        EXPECT_TRUE(block.match(steps).hasMatch()) << k << "\n" << steps.toStdString();
      }
      EXPECT_TRUE(steps.contains("Errors that flowed in")) << steps.toStdString();
      // Error diffusion has no threshold and no position between levels, so the checks below do
      // not apply to it.
      continue;
    }
    EXPECT_EQ(view.lens()->threshold(pixel), threshold.toInt());
    EXPECT_TRUE(steps.contains("Threshold " + threshold + ":")) << steps.toStdString();
    const QStringList canvas = Field(cli, "canvas").split(',');
    const QStringList positions = Field(cli, "position").split(',');
    ASSERT_EQ(positions.size(), 3) << cli.toStdString();
    const char* channels[] = {"red", "green", "blue"};
    for (int k = 0; k < 3; ++k) {
      // A channel's field reads lower..upper, so after the split index 0 is the lower level and
      // index 1 the upper.
      const QStringList levels = Field(cli, channels[k]).split("..");
      ASSERT_EQ(levels.size(), 2);
      // Red \n source value \n its two levels \n its position \n threshold \n result
      const QRegularExpression block(
          QStringLiteral("\\n%1\\n  source value +\\d+\\n  its two levels +%2 and %3\\n  its "
                         "position +(-?\\d+) of 255 between them\\n  threshold +%4\\n  result +"
                         "-?\\d+ [<≥] %4, so the (upper|lower) level: (\\d+)")
              .arg(QString(channels[k]).replace(0, 1, QString(channels[k][0]).toUpper()), levels[0],
                   levels[1], threshold));
      // The levels and the threshold are written into the pattern, so a match already proves them.
      // What remains is captured: the position first, then the word upper or lower, then the
      // resulting level.
      const QRegularExpressionMatch match = block.match(steps);
      ASSERT_TRUE(match.hasMatch()) << channels[k] << "\n" << steps.toStdString();
      EXPECT_EQ(match.captured(1), positions[k]);
      // A position equal to the threshold counts as upper. At threshold 100, position 100 gives
      // the upper level and 99 the lower one.
      const bool upper = match.captured(1).toInt() >= threshold.toInt();
      EXPECT_EQ(match.captured(2), upper ? "upper" : "lower");
      EXPECT_EQ(match.captured(3), canvas[k]);
      // A canvas channel holds one byte, so the named level is cut to its low eight bits before
      // comparing; a level of 256 would stand on the canvas as 0.
      EXPECT_EQ((upper ? levels[1] : levels[0]).toInt() & 0xFF, canvas[k].toInt());
    }
  }
}

}  // namespace
}  // namespace tramelle
