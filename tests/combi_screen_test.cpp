/*
 * Checks the combi screen at three depths: the rank and level arithmetic, the threshold each level
 * maps to, and the picture that the renderer and the command produce. The hand-written level table
 * is the common reference: the index tests compare the arithmetic with it directly, and the render
 * tests look up the same levels and turn them into thresholds. The render tests share one set of
 * probed thresholds, so they only read it.
 */
#include "dither/combi_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine_reference.h"
#include "plain_forms.h"
#include "program_fixture.h"

namespace tramelle {
namespace {

using testing::Decimal;
using testing::PlainCombiScreen;
using testing::PlainDecide;
using testing::ProgramTest;

// Levels k over one period, [y][x]; the pattern repeats with x + 20 and y + 5.
constexpr int kLevels[5][20] = {
    {1, 5, 11, 14, 16, 0, 4, 10, 13, 19, 3, 7, 9, 12, 18, 2, 6, 8, 15, 17},
    {9, 12, 18, 2, 6, 8, 15, 17, 1, 5, 11, 14, 16, 0, 4, 10, 13, 19, 3, 7},
    {16, 0, 4, 10, 13, 19, 3, 7, 9, 12, 18, 2, 6, 8, 15, 17, 1, 5, 11, 14},
    {6, 8, 15, 17, 1, 5, 11, 14, 16, 0, 4, 10, 13, 19, 3, 7, 9, 12, 18, 2},
    {13, 19, 3, 7, 9, 12, 18, 2, 6, 8, 15, 17, 1, 5, 11, 14, 16, 0, 4, 10},
};

// The coordinates must not be negative, since % would then give a negative index.
int Level(int x, int y) { return kLevels[y % 5][x % 20]; }

TEST(CombiScreenIndexTest, Examples) {
  struct Case {
    int x, y, rank;
  };
  const Case kCases[] = {
      {0, 0, 1},   // table row 0, column 0
      {4, 0, 0},   // block 4..7 reads table row 2
      {19, 4, 2},  // block 16..19 reads row (4 + 3) mod 5 = 2, column 3
      {20, 0, 1},  // the next period
      {8, 1, 1},   // block 8..11 reads row (1 + 4) mod 5 = 0, column 0
      {13, 2, 0},  // block 12..15 reads row (2 + 1) mod 5 = 3, column 1
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(CombiScreenIndex(c.x, c.y), c.rank) << c.x << ", " << c.y;
  }
}

TEST(CombiScreenIndexTest, LevelsOfTheTablePeriod) {
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 60; ++x) {
      // A level is a rank of 0 to 3 plus four times a pixel offset of 0 to 4. At (3, 0) the offset
      // is 3 and the rank 2, so the level is 12 + 2 = 14.
      EXPECT_EQ(CombiScreenIndex(x, y) + 4 * ((x + 2 * y) % 5), Level(x, y)) << x << ", " << y;
    }
  }
}

// The expected values equal 255 * (k + 1) / 21 rounded down: k = 6 gives exactly 85 and k = 19
// gives 242. Neither 0 nor 255 occurs as a threshold.
TEST(CombiLevelThresholdTest, TwentyLevelsFrom12To242) {
  const int kThresholds[20] = {12,  24,  36,  48,  60,  72,  85,  97,  109, 121,
                               133, 145, 157, 170, 182, 194, 206, 218, 230, 242};
  for (int k = 0; k < 20; ++k) EXPECT_EQ(CombiLevelThreshold(k), kThresholds[k]) << "k = " << k;
}

class CombiScreenRenderTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 60;
  static constexpr int kHeight = 16;
  // Static because GoogleTest calls it once, before any fixture object of the suite exists.
  static void SetUpTestSuite() {
    seen_ = new std::vector<int>(testing::ProbeThresholds(
        kWidth, kHeight, [](const Surface& source, Surface& canvas, const ChannelCounts& counts) {
          RenderCombiScreen(source, canvas, counts);
        }));
  }
  static void TearDownTestSuite() { delete seen_; }
  static int Seen(int x, int y) { return (*seen_)[static_cast<std::size_t>(y * kWidth + x)]; }
  static std::vector<int>* seen_;
};
std::vector<int>* CombiScreenRenderTest::seen_ = nullptr;

TEST_F(CombiScreenRenderTest, EveryPixelUsesItsLevelsThreshold) {
  // Rows 5 and 10 start again at offset 0 although the carried start is 5.
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      EXPECT_EQ(Seen(x, y), CombiLevelThreshold(Level(x, y))) << "pixel " << x << ", " << y;
    }
  }
  EXPECT_EQ(Seen(0, 0), 24);
  EXPECT_EQ(Seen(3, 0), 182);
  EXPECT_EQ(Seen(5, 0), 12);
  EXPECT_EQ(Seen(9, 0), 242);
}

// The second relation implies the first: two rows down equals 24 pixels right, which is 4 after
// the period of 20. The loop bounds keep x + 12 and y + 2 inside the probed area.
TEST_F(CombiScreenRenderTest, LevelRelations) {
  for (int y = 0; y + 2 < kHeight; ++y) {
    for (int x = 0; x + 12 < kWidth; ++x) {
      EXPECT_EQ(Seen(x + 4, y), Seen(x, y + 2)) << x << ", " << y;
      EXPECT_EQ(Seen(x, y + 1), Seen(x + 12, y)) << x << ", " << y;
    }
  }
}

TEST_F(CombiScreenRenderTest, EveryTwentyPixelsOfARowHoldEveryThresholdOnce) {
  std::vector<int> all;
  for (int k = 0; k < 20; ++k) all.push_back(CombiLevelThreshold(k));
  for (int y = 0; y < kHeight; ++y) {
    // The window slides by single pixels, so runs that straddle two periods are checked too.
    for (int x0 = 0; x0 + 20 <= kWidth; ++x0) {
      std::vector<int> run;
      for (int x = x0; x < x0 + 20; ++x) run.push_back(Seen(x, y));
      std::ranges::sort(run);
      // The sorted run can equal the list only because thresholds rise with k; a repeated
      // threshold would displace another and fail.
      EXPECT_EQ(run, all) << "row " << y << " from x = " << x0;
    }
  }
}

class CombiScreenCommandTest : public ProgramTest {};

TEST_F(CombiScreenCommandTest, FollowsThePicturesOwnBounds) {
  // Neither side is a whole number of periods: 23 is 20 + 3 and 41 is 8 * 5 + 1. Different levels
  // per channel make a mix-up of channels visible.
  program.ReplacePicture(testing::NoisePicture(23, 41));
  SetLevels(u"7", u"2", u"4");
  ASSERT_TRUE(Press(kCombiScreenCommand).ok());
  EXPECT_EQ(program.CanvasSurface, PlainCombiScreen(program.SourceSurface, {7, 2, 4}));
}

}  // namespace
}  // namespace tramelle
