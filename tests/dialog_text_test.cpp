/*
 * Checks the texts that the view commands hand to the panel's dialogs: the index and threshold
 * matrices as grids of numbers, and the fixed supercell figure. The matrix tests press a command
 * that fills the program's matrices, then a view, and read the last dialog, so what they see
 * depends on the order of the presses. The supercell tests parse the text back into a grid and
 * hold its numbers against what the engine computes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "dither/combi_screen.h"
#include "engine_reference.h"
#include "inspect/matrix_text.h"
#include "inspect/supercell_text.h"
#include "program_fixture.h"

namespace tramelle {
namespace {

using testing::ProgramTest;

class MatrixTextTest : public ProgramTest {
 protected:
  // Needs at least one dialog shown before the call, as back() of an empty list is undefined.
  const std::u16string& LastDialog() const { return panel.dialog_texts().back(); }
};

TEST_F(MatrixTextTest, ViewsOfTheFixedThreeByThree) {
  SetSize(u"3");
  ASSERT_TRUE(Press(kOrderedDitherCommand).ok());
  const int repaints = panel.repaint_requests();

  ASSERT_TRUE(Press(kIndexViewCommand).ok());
  EXPECT_EQ(LastDialog(),
            u"       0       8       4\r\n"
            u"       3       6       1\r\n"
            u"       5       2       7\r\n");
  EXPECT_TRUE(program.ShowIndexMatrix);

  ASSERT_TRUE(Press(kThresholdViewCommand).ok());
  // The threshold is (rank + 1) * 255 / 10 rounded down: rank 0 gives 25, rank 8 gives 229.
  EXPECT_EQ(LastDialog(),
            u"      25     229     127\r\n"
            u"     102     178      51\r\n"
            u"     153      76     204\r\n");
  EXPECT_FALSE(program.ShowIndexMatrix);
  // Three lines, each of three 8-character entries and a 2-character line end: 3 * 26 = 78.
  EXPECT_EQ(LastDialog().size(), 78u);
  EXPECT_EQ(panel.dialog_texts().size(), 2u);
  EXPECT_EQ(panel.repaint_requests(), repaints);  // a dialog does not repaint
}

TEST_F(MatrixTextTest, AtStartBothViewsListThirtyTwoLinesOfZeros) {
  std::u16string line;
  for (int x = 0; x < 32; ++x) line += u"       0";
  line += u"\r\n";
  std::u16string expected;
  for (int y = 0; y < 32; ++y) expected += line;
  ASSERT_TRUE(Press(kThresholdViewCommand).ok());
  ASSERT_TRUE(Press(kIndexViewCommand).ok());
  ASSERT_EQ(panel.dialog_texts().size(), 2u);
  EXPECT_EQ(panel.dialog_texts()[0], expected);
  EXPECT_EQ(panel.dialog_texts()[1], expected);
}

TEST_F(MatrixTextTest, LengthsWithTerminator) {
  struct Case {
    int size;
    std::size_t with_terminator;
  };
  // Size n takes n lines of 8n + 2 characters, plus one for the terminator: n = 3 gives 3 * 26 + 1
  // = 79, and n = 64 gives 64 * 514 + 1 = 32897.
  const Case kCases[] = {{2, 37},    {3, 79},    {4, 137},    {6, 301},   {8, 529},
                         {16, 2081}, {32, 8257}, {63, 31879}, {64, 32897}};
  for (const Case& c : kCases) {
    program.MatrixWidth = program.MatrixHeight = c.size;
    for (bool index : {false, true}) {
      program.ShowIndexMatrix = index;
      // Both rounds pass the threshold matrix, so this checks that the length is the same for
      // either setting of the flag.
      EXPECT_EQ(FillMatrixText(program.ThresholdMatrix, program.MatrixWidth, program.MatrixHeight)
                        .size() +
                    1,
                c.with_terminator)
          << "size " << c.size;
    }
  }
}

TEST_F(MatrixTextTest, SixtyFourBySixtyFourIsShownWhole) {
  SetSize(u"64");
  ASSERT_TRUE(Press(kOrderedDitherCommand).ok());
  ASSERT_TRUE(Press(kIndexViewCommand).ok());
  const std::u16string& text = LastDialog();
  ASSERT_EQ(text.size(), 32896u);
  EXPECT_EQ(text.substr(0, 16), u"       0    2048");  // (0, 0) and (1, 0) of the Bayer ranks
  const std::string last_entry = std::to_string(program.IndexMatrix[CellIndex(63, 63)]);
  // The last number ends just before the final line end, so its start lies 2 characters plus its
  // own digits from the end.
  EXPECT_EQ(text.substr(text.size() - 2 - last_entry.size()),
            std::u16string(last_entry.begin(), last_entry.end()) + u"\r\n");
}

TEST_F(MatrixTextTest, ShowsTheStoreAsOtherCommandsLeftIt) {
  // After the 2x2 Bayer matrix, "Select 3x3" widens the extent to 3 and
  // writes neither matrix: the views show a 3x3 corner of the 2x2 matrix.
  SetSize(u"2");
  ASSERT_TRUE(Press(kOrderedDitherCommand).ok());
  ASSERT_TRUE(Press(kSupercellSelect3Command).ok());
  ASSERT_TRUE(Press(kThresholdViewCommand).ok());
  // Ranks 0, 2, 3, 1 give (rank + 1) * 255 / 5, that is 51, 153, 204, 102. The third row and
  // column were never written and still hold 0.
  EXPECT_EQ(LastDialog(),
            u"      51     153       0\r\n"
            u"     204     102       0\r\n"
            u"       0       0       0\r\n");

  // The random matrix writes thresholds only; a list notification then
  // rebuilds the ranks only.
  ASSERT_TRUE(Press(kRandomMatrixCommand).ok());
  ASSERT_TRUE(Press(kIndexViewCommand).ok());
  // The random matrix brought the extent back to the 2 in the size box and left the Bayer ranks in
  // place.
  EXPECT_EQ(LastDialog(),
            u"       0       2\r\n"
            u"       3       1\r\n");
  // A planted wrong rank proves the rebuild: without it the old ranks would already match the
  // expected text.
  program.IndexMatrix[CellIndex(1, 1)] = 99;
  ASSERT_TRUE(OnCommand(program, kPresetList, 0).ok());
  ASSERT_TRUE(Press(kIndexViewCommand).ok());
  EXPECT_EQ(LastDialog(),
            u"       0       2\r\n"
            u"       3       1\r\n");
  // Its thresholds: 5 + (r * 245) / 32768 of the first draws after seeding
  // with 7, row by row.
  RandomSource random;
  random.Seed(7);
  std::u16string expected;
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 2; ++x) {
      // The draws must be taken in the order the matrix is filled, x fastest. A draw of 16384
      // gives 5 + 122 = 127, and one of 32767 gives 249.
      const std::string value = std::to_string(5 + (random.Next() * 245) / 32768);
      expected +=
          std::u16string(8 - value.size(), u' ') + std::u16string(value.begin(), value.end());
    }
    expected += u"\r\n";
  }
  ASSERT_TRUE(Press(kThresholdViewCommand).ok());
  EXPECT_EQ(LastDialog(), expected);
}

// The supercell text's grid: numbers by cell, -1 for a blank cell.
std::vector<std::vector<int>> GridOf(const std::u16string& text, std::size_t heading) {
  std::vector<std::vector<int>> grid;
  for (int y = 0; y < 6; ++y) {
    // `heading` is the length of the heading text. A row is a 2-character line break followed by
    // 24 characters, so the cells of row 1 start at heading + 2 + 26.
    const std::size_t line = heading + 2 + static_cast<std::size_t>(y) * 26;
    std::vector<int> cells;
    for (int x = 0; x < 6; ++x) {
      const std::u16string cell = text.substr(line + static_cast<std::size_t>(4 * x), 4);
      if (cell == u"    ") {
        cells.push_back(-1);
        continue;
      }
      const std::string digits(cell.begin(), cell.end());
      // stoi skips the leading blanks that pad a number to 4 characters.
      cells.push_back(std::stoi(digits));
    }
    grid.push_back(cells);
  }
  return grid;
}

// Ends in a line break while each grid row begins with one, which leaves a blank line under the
// heading and no line break after the last row.
constexpr std::u16string_view kHeading = u"\r\n■ One example of Kessaran's CombiScreen Method\r\n";

TEST(SupercellTextTest, ExactText) {
  const std::u16string text = FillSupercellText();
  EXPECT_EQ(text, std::u16string(kHeading) +
                      u"\r\n              14        "
                      u"\r\n      12  18   2   6    "
                      u"\r\n  16   0   4  10  13    "
                      u"\r\n       8  15  17   1   5"
                      u"\r\n      19   3   7   9    "
                      u"\r\n          11            ");
  EXPECT_EQ(text.size(), kHeading.size() + 156);
  // The top row has one number, 14 in column 3: three blank cells before it and two after.
  EXPECT_EQ(text.substr(kHeading.size() + 2, 24),
            std::u16string(12, u' ') + u"  14" + std::u16string(8, u' '));
  EXPECT_EQ(text.substr(text.size() - 24),
            std::u16string(8, u' ') + u"  11" + std::u16string(12, u' '));
}

TEST(SupercellTextTest, TwentyDistinctLevelsAsTheEngineUsesThem) {
  const std::vector<std::vector<int>> grid = GridOf(FillSupercellText(), kHeading.size());
  const std::vector<int> engine = testing::ProbeThresholds(
      6, 6, [](const Surface& source, Surface& canvas, const ChannelCounts& counts) {
        RenderCombiScreen(source, canvas, counts);
      });
  std::set<int> numbers;
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 6; ++x) {
      const int k = grid[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
      if (k < 0) continue;
      numbers.insert(k);
      EXPECT_EQ(CombiLevelThreshold(k), engine[static_cast<std::size_t>(y * 6 + x)])
          << x << ", " << y;
    }
  }
  // Twenty different numbers with 0 as the least and 19 as the greatest leave no level out.
  EXPECT_EQ(numbers.size(), 20u);
  EXPECT_EQ(*numbers.begin(), 0);
  EXPECT_EQ(*numbers.rbegin(), 19);
}

TEST(SupercellTextTest, SupercellCopiesTileThePlaneWithTheSameLevels) {
  // Copies moved by a * (4, -2) + b * (0, 5) cover every pixel of a window
  // exactly once, and each copy carries the shown levels in the pattern.
  const std::vector<std::vector<int>> grid = GridOf(FillSupercellText(), kHeading.size());
  constexpr int kWindow = 40;
  std::vector<int> cover(kWindow * kWindow, 0);
  // The two moves span an area of 4 * 5 = 20 pixels, equal to the number of filled cells, so the
  // copies can meet without gap or overlap. The ranges of a and b go well past the window, so that
  // copies reaching in from outside are counted too.
  for (int a = -20; a <= 20; ++a) {
    for (int b = -20; b <= 20; ++b) {
      for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 6; ++x) {
          const int k = grid[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
          if (k < 0) continue;
          const int px = x + 4 * a;
          const int py = y - 2 * a + 5 * b;
          if (px < 0 || py < 0 || px >= kWindow || py >= kWindow) continue;
          ++cover[static_cast<std::size_t>(py * kWindow + px)];
          // The moves change px + 2 * py by 0 or by 10, so its remainder by 5 is the same in every
          // copy. In the unmoved copy, the 14 at (3, 0) is 4 * 3 plus a screen index of 2.
          EXPECT_EQ(CombiScreenIndex(px, py) + 4 * ((px + 2 * py) % 5), k) << px << ", " << py;
        }
      }
    }
  }
  // A count of 1 at every pixel rules out gaps, which would leave 0, and overlaps, which would
  // give 2 or more.
  EXPECT_EQ(std::ranges::count(cover, 1), kWindow * kWindow);
}

class SupercellDialogTest : public ProgramTest {};

TEST_F(SupercellDialogTest, SameTextAfterAnyEngineAndNoRepaint) {
  ASSERT_TRUE(Press(kSupercellViewCommand).ok());
  SetLevels(u"8", u"8", u"4");
  ASSERT_TRUE(Press(kCombiScreenCommand).ok());
  ASSERT_TRUE(Press(kModifiedRandomCommand).ok());
  // Taken after the two engines, whose presses repaint, so that only the view that follows is
  // measured.
  const int repaints = panel.repaint_requests();
  ASSERT_TRUE(Press(kSupercellViewCommand).ok());
  EXPECT_EQ(panel.repaint_requests(), repaints);
  ASSERT_EQ(panel.dialog_texts().size(), 2u);
  EXPECT_EQ(panel.dialog_texts()[0], FillSupercellText());
  EXPECT_EQ(panel.dialog_texts()[1], FillSupercellText());
}

}  // namespace
}  // namespace tramelle
