/*
 * Checks the reading of a matrix from text, either in the form the matrix views print or typed by
 * hand. ParseMatrixText takes values that are exactly the ranks 0..n-1, each once, as ranks and
 * scales them to thresholds; other values must already be thresholds in 0..255. A refusal names
 * the line and column where it can and leaves the caller's matrix as it was.
 */
#include "matrix/matrix_text_file.h"

#include <gtest/gtest.h>

#include <string>

#include "base/utf.h"
#include "inspect/matrix_text.h"
#include "matrix/generators.h"

namespace tramelle {
namespace {

// Both texts must lead to the same thresholds by different routes. The index text holds 0..63 and
// is scaled again, while the threshold text starts at 255 / 65 = 3, so it cannot be taken for
// ranks and is kept as it stands.
TEST(ParseMatrixTextTest, TheTwoViewsOfAMatrixLoadToItsThresholds) {
  Matrix64 ranks{};
  BayerWorkBuffers work{};
  BuildIndexMatrix(ranks, 8, work);
  Matrix64 thresholds{};
  NormalizeMatrix(ranks, thresholds, 8, 8, 255);

  TextMatrix from_index;
  ASSERT_TRUE(ParseMatrixText(ToUtf8(FillMatrixText(ranks, 8, 8)), from_index).ok());
  EXPECT_TRUE(from_index.ranks);
  TextMatrix from_thresholds;
  ASSERT_TRUE(ParseMatrixText(ToUtf8(FillMatrixText(thresholds, 8, 8)), from_thresholds).ok());
  EXPECT_FALSE(from_thresholds.ranks);

  for (const TextMatrix* m : {&from_index, &from_thresholds}) {
    EXPECT_EQ(m->width, 8);
    EXPECT_EQ(m->height, 8);
    for (int x = 0; x < 8; ++x) {
      for (int y = 0; y < 8; ++y) {
        ASSERT_EQ(m->thresholds[CellIndex(x, y)], thresholds[CellIndex(x, y)]) << x << "," << y;
      }
    }
  }
  // The values keep the numbers of the text itself, here the ranks before scaling.
  EXPECT_EQ(from_index.values[CellIndex(3, 5)], ranks[CellIndex(3, 5)]);
}

// The text opens with a UTF-8 byte order mark, which must be skipped. The empty line does not
// count as a row, and doubled or trailing commas add no empty entries, so the result is 3 wide and
// 2 high.
TEST(ParseMatrixTextTest, ReadsRowsOfAnySeparatorsAsTheyStand) {
  TextMatrix m;
  // 1..6 are not the ranks 0..5, so they are thresholds.
  ASSERT_TRUE(ParseMatrixText("\xEF\xBB\xBF 1,2\t3\r\n\n4 ,5,,6,\n", m).ok());
  EXPECT_FALSE(m.ranks);
  EXPECT_EQ(m.width, 3);
  EXPECT_EQ(m.height, 2);
  EXPECT_EQ(m.thresholds[CellIndex(0, 0)], 1);
  EXPECT_EQ(m.thresholds[CellIndex(2, 0)], 3);
  EXPECT_EQ(m.thresholds[CellIndex(0, 1)], 4);
  EXPECT_EQ(m.thresholds[CellIndex(2, 1)], 6);

  // A 2x3 permutation: normalised over 7.
  ASSERT_TRUE(ParseMatrixText("5 0\n2 4\n1 3", m).ok());
  EXPECT_TRUE(m.ranks);
  EXPECT_EQ(m.width, 2);
  EXPECT_EQ(m.height, 3);
  // Rank 5 gives 1530 / 7 = 218 and rank 0 gives 255 / 7 = 36. The second parse also replaces the
  // 3x2 shape left in the same object by the first.
  EXPECT_EQ(m.thresholds[CellIndex(0, 0)], 6 * 255 / 7);
  EXPECT_EQ(m.thresholds[CellIndex(1, 0)], 1 * 255 / 7);
}

// Numbers up to 4095 are far above the threshold limit and pass only because together they are the
// ranks of 64x64. They run downwards, so the last cell holds rank 0 and its threshold is 255 /
// 4097 = 0.
TEST(ParseMatrixTextTest, TakesTheLargestMatrix) {
  std::string text;
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) text += std::to_string(4095 - (y * 64 + x)) + "\t";
    text += "\n";
  }
  TextMatrix m;
  ASSERT_TRUE(ParseMatrixText(text, m).ok());
  EXPECT_TRUE(m.ranks);
  EXPECT_EQ(m.width, 64);
  EXPECT_EQ(m.thresholds[CellIndex(63, 63)], 1 * 255 / 4097);
}

std::string Repeated(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// Some texts fail only near their end, after good entries have been read, so the parser may not
// write to the caller's matrix before the whole text has been accepted.
TEST(ParseMatrixTextTest, RefusesNamingLineAndColumnAndKeepsTheMatrix) {
  struct Case {
    std::string text;
    std::string where;  // what the message must hold
  };
  // Columns count from 1 and point at the start of the offending entry or character. With 65
  // entries of "1 ", the first 64 take 128 characters, so the one too many stands at column 129. A
  // text without numbers has no place to name.
  const Case kCases[] = {
      {"1 2\n3\n", "line 2, column 1: the row has 1 entries, the first row 2"},
      {"1 x 2", "line 1, column 3: \"x\" is not"},
      {"7 12a", "line 1, column 5: \"a\" is not"},
      {"1.5", "line 1, column 2: \".\" is not"},
      {"4 -", "line 1, column 4: a minus sign"},
      {"1 2\r\n3 -1\r\n", "line 2, column 3: -1 is not a threshold"},
      {"300 1\n", "line 1, column 1: 300 is not a threshold 0..255"},
      {"0 1\n2 256\n",
       "line 2, column 3: 256 is not a threshold 0..255, and the values are not "
       "the ranks 0..3 each once"},
      {"1 1234567890", "line 1, column 3: the number is too long"},
      {Repeated("1 ", 65), "line 1, column 129: more than 64 entries"},
      {Repeated("1\n", 65), "line 65, column 1: more than 64 rows"},
      {"", "holds no numbers"},
      {" \r\n\t\n", "holds no numbers"},
  };
  for (const Case& c : kCases) {
    TextMatrix m;
    // A width and a value that none of the texts could produce serve as marks to be found again
    // after the refusal.
    m.width = 3;
    m.values[0] = -7;
    const Status status = ParseMatrixText(c.text, m);
    ASSERT_FALSE(status.ok()) << c.text;
    EXPECT_NE(status.english().find(c.where), std::string::npos)
        << c.text << " gave " << status.english();
    EXPECT_FALSE(status.japanese().empty());
    EXPECT_EQ(m.width, 3) << c.text;
    EXPECT_EQ(m.values[0], -7) << c.text;
  }
}

}  // namespace
}  // namespace tramelle
