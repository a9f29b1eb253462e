/*
 * Checks supercell dithering, in which each tile draws one number to choose the matrix that
 * thresholds it. The first tests work on the constant matrices, their scaling to thresholds and
 * the mapping from a draw to a candidate. The later ones press commands on a program fixture and
 * compare the canvas with a plain reference, or the generator state with a replayed sequence. That
 * replay relies on a press starting from seed 7 and on tiles drawing left to right, then top to
 * bottom.
 */
#include "dither/supercell_select.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "dither/white_noise.h"
#include "engine_reference.h"
#include "plain_forms.h"
#include "program_fixture.h"

namespace tramelle {
namespace {

using testing::Decimal;
using testing::PlainDecide;
using testing::PlainSupercellSelect;
using testing::ProgramTest;

// Gathers the values of the top-left square in ascending order, so a test can compare which ranks
// occur without regard to their places. Duplicates are kept, which is how a repeated rank shows
// up.
std::vector<int> SortedCorner(const Matrix64& m, int size) {
  std::vector<int> values;
  for (int x = 0; x < size; ++x) {
    for (int y = 0; y < size; ++y) values.push_back(m[CellIndex(x, y)]);
  }
  std::ranges::sort(values);
  return values;
}

// Complements SortedCorner, which does not look beyond the square: a stray value further out would
// go unnoticed there.
bool ZeroOutsideCorner(const Matrix64& m, int size) {
  for (int x = 0; x < kMatrixEdge; ++x) {
    for (int y = 0; y < kMatrixEdge; ++y) {
      if ((x >= size || y >= size) && m[CellIndex(x, y)] != 0) return false;
    }
  }
  return true;
}

TEST(SupercellMatricesTest, CandidatesStandAsOnScreen) {
  // Candidate 0 read row by row from the top of the tile: 1 6 3 / 4 0 8 / 7 2 5.
  const int kRows[3][3] = {{1, 6, 3}, {4, 0, 8}, {7, 2, 5}};
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 3; ++x) EXPECT_EQ(kSupercellMatrices3[0][CellIndex(x, y)], kRows[y][x]);
  }
  // The two cells that share rank 3 in candidate 1; rank 2 does not occur in it.
  EXPECT_EQ(kSupercellMatrices3[1][CellIndex(0, 2)], 3);
  EXPECT_EQ(kSupercellMatrices3[1][CellIndex(2, 1)], 3);
  // 2x2 candidate 2: column 0 holds 3, 0 and column 1 holds 1, 2.
  EXPECT_EQ(kSupercellMatrices2[2][CellIndex(0, 0)], 3);
  EXPECT_EQ(kSupercellMatrices2[2][CellIndex(0, 1)], 0);
  EXPECT_EQ(kSupercellMatrices2[2][CellIndex(1, 0)], 1);
  EXPECT_EQ(kSupercellMatrices2[2][CellIndex(1, 1)], 2);
}

TEST(SupercellMatricesTest, OnlyCandidateOneRepeatsARank) {
  for (std::size_t k = 0; k < kSupercellMatrices3.size(); ++k) {
    const std::vector<int> expected = k == 1 ? std::vector<int>{0, 1, 3, 3, 4, 5, 6, 7, 8}
                                             : std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(SortedCorner(kSupercellMatrices3[k], 3), expected) << "3x3 candidate " << k;
    EXPECT_TRUE(ZeroOutsideCorner(kSupercellMatrices3[k], 3)) << "3x3 candidate " << k;
  }
  for (std::size_t k = 0; k < kSupercellMatrices2.size(); ++k) {
    EXPECT_EQ(SortedCorner(kSupercellMatrices2[k], 2), (std::vector<int>{0, 1, 2, 3})) << k;
    EXPECT_TRUE(ZeroOutsideCorner(kSupercellMatrices2[k], 2)) << "2x2 candidate " << k;
  }
}

// The expected thresholds are 255 * (rank + 1) / (cells + 1), cut to whole numbers. For 3x3, rank
// 2 gives 765 / 10 = 76 and rank 3 gives 102, so a candidate with two 3s and no 2 has 102 twice
// and no 76. For 2x2 the divisor is 5, giving 51, 102, 153 and 204.
TEST(SupercellMatricesTest, NormalisedCandidateOneHolds102TwiceAndNo76) {
  Matrix64 thresholds{};
  NormalizeMatrix(kSupercellMatrices3[0], thresholds, 3, 3, 255);
  EXPECT_EQ(SortedCorner(thresholds, 3),
            (std::vector<int>{25, 51, 76, 102, 127, 153, 178, 204, 229}));
  NormalizeMatrix(kSupercellMatrices3[1], thresholds, 3, 3, 255);
  EXPECT_EQ(SortedCorner(thresholds, 3),
            (std::vector<int>{25, 51, 102, 102, 127, 153, 178, 204, 229}));
  NormalizeMatrix(kSupercellMatrices2[3], thresholds, 2, 2, 255);
  EXPECT_EQ(SortedCorner(thresholds, 2), (std::vector<int>{51, 102, 153, 204}));
}

// Tries each possible draw with each allowed count, because a rounding difference would show only
// at the edges between candidates. With 6 candidates, draw 5461 gives 32766 / 32768 = 0 and draw
// 5462 gives 32772 / 32768 = 1.
TEST(SupercellMatricesTest, CandidateOfDrawEqualsTheIntegerForm) {
  for (int count = 1; count <= kMaxSupercellCandidates; ++count) {
    for (int r = 0; r <= RandomSource::kMax; ++r) {
      ASSERT_EQ(detail::CandidateOfDraw(r, count), (r * count) / 32768) << r << " of " << count;
    }
  }
}

class SupercellSelectTest : public ProgramTest {
 protected:
  void SetCounts(const ChannelCounts& counts) {
    SetLevels(Decimal(counts.red), Decimal(counts.green), Decimal(counts.blue));
  }

  // The generator's state after seeding with 7 and `draws` draws.
  static std::uint32_t StateAfter(int draws) {
    RandomSource random;
    random.Seed(7);
    for (int i = 0; i < draws; ++i) random.Next();
    return random.state();
  }
};

// For size 3 the remainders are 1 column and 2 rows (37 = 12 * 3 + 1, 23 = 7 * 3 + 2); for size 2
// they are 1 and 1.
TEST_F(SupercellSelectTest, TilesFollowThePicturesOwnBounds) {
  // 37 x 23 cuts the last tiles of both sizes in both directions.
  program.ReplacePicture(testing::NoisePicture(37, 23));
  SetCounts({3, 8, 2});
  ASSERT_TRUE(Press(kSupercellSelect3Command).ok());
  EXPECT_EQ(program.CanvasSurface,
            PlainSupercellSelect(program.SourceSurface, {3, 8, 2}, kSupercellMatrices3, 3));
  ASSERT_TRUE(Press(kSupercellSelect2Command).ok());
  EXPECT_EQ(program.CanvasSurface,
            PlainSupercellSelect(program.SourceSurface, {3, 8, 2}, kSupercellMatrices2, 2));
}

TEST_F(SupercellSelectTest, EveryTileDrawsOnceCutTilesIncluded) {
  ASSERT_TRUE(Press(kSupercellSelect3Command).ok());
  // A side of 400 pixels needs 134 tiles of 3, the last one a single pixel wide, and that tile
  // still draws.
  EXPECT_EQ(program.Random.state(), StateAfter(134 * 134));
  ASSERT_TRUE(Press(kSupercellSelect2Command).ok());
  // The count starts again from the seed: 40000 draws, not 40000 on top of the 17956 of the first
  // press.
  EXPECT_EQ(program.Random.state(), StateAfter(200 * 200));
}

TEST_F(SupercellSelectTest, FlatEightyLightsTwoPixelsOnlyUnderCandidateOne) {
  // Two levels: a pixel of 80 lights where the threshold is 76 or below, that
  // is ranks 0..2, which candidate 1 holds only two of.
  UseFlatPicture(PackColour(80, 80, 80), 30, 30);
  ASSERT_TRUE(Press(kSupercellSelect3Command).ok());
  RandomSource random;
  random.Seed(7);
  int tiles_of_candidate_one = 0;
  for (int tile_y = 0; tile_y < 30; tile_y += 3) {
    for (int tile_x = 0; tile_x < 30; tile_x += 3) {
      // Repeats the choice made for this tile, so the loops must visit tiles in the renderer's
      // order with exactly one draw each; otherwise k would belong to another tile.
      const int k = (random.Next() * 6) / 32768;
      int lit = 0;
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
          lit += program.CanvasSurface.Pixel(tile_x + i, tile_y + j) == kWhite;
      }
      EXPECT_EQ(lit, k == 1 ? 2 : 3) << "tile at " << tile_x << ", " << tile_y;
      tiles_of_candidate_one += k == 1;
    }
  }
  // Guards against a vacuous pass: without a tile of candidate 1 the case of two lit pixels would
  // never have been tested.
  EXPECT_GT(tiles_of_candidate_one, 0);
}

// The ordered dither first fills both matrices with known content. The supercell commands may
// change the shared width and height but must leave that content alone, even though they work with
// matrices of their own.
TEST_F(SupercellSelectTest, SetsTheExtentAndLeavesBothMatrices) {
  SetSize(u"8");
  ASSERT_TRUE(Press(kOrderedDitherCommand).ok());
  const Matrix64 ranks = program.IndexMatrix;
  const Matrix64 thresholds = program.ThresholdMatrix;
  ASSERT_TRUE(Press(kSupercellSelect3Command).ok());
  EXPECT_EQ(program.MatrixWidth, 3);
  EXPECT_EQ(program.MatrixHeight, 3);
  ASSERT_TRUE(Press(kSupercellSelect2Command).ok());
  EXPECT_EQ(program.MatrixWidth, 2);
  EXPECT_EQ(program.MatrixHeight, 2);
  EXPECT_EQ(program.IndexMatrix, ranks);
  EXPECT_EQ(program.ThresholdMatrix, thresholds);
}

// The commands in between may leave the shared generator in any state, so the same image returns
// only if the press does not continue from there.
TEST_F(SupercellSelectTest, RepeatsItsImageWhateverRanBetween) {
  SetLevels(u"4", u"8", u"3");
  ASSERT_TRUE(Press(kSupercellSelect3Command).ok());
  const Surface first = program.CanvasSurface;
  ASSERT_TRUE(Press(kSupercellSelect2Command).ok());
  ASSERT_TRUE(Press(kWhiteNoiseCommand).ok());
  ASSERT_TRUE(Press(kRandomMatrixCommand).ok());
  ASSERT_TRUE(Press(kSupercellSelect3Command).ok());
  EXPECT_EQ(program.CanvasSurface, first);
}

}  // namespace
}  // namespace tramelle
