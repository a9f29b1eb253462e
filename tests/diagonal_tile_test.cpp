/*
 * Checks the diagonal tile method from two sides: the threshold applied at each pixel, probed by
 * calling RenderDiagonalTile directly, and the canvas left by its two commands, pressed through
 * the program fixture. The probed thresholds are held against written-out tables and against the
 * pattern's own shift from row to row. The command tests compare the canvas with the plain form of
 * the method or with the source picture.
 */
#include "dither/diagonal_tile.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine_reference.h"
#include "plain_forms.h"
#include "program_fixture.h"

namespace tramelle {
namespace {

using testing::Decimal;
using testing::PlainDecide;
using testing::PlainDiagonalTile;
using testing::ProgramTest;

// The thresholds come back row by row, so pixel (x, y) is at y * width + x.
std::vector<int> Probe(int n, int width, int height) {
  return testing::ProbeThresholds(
      width, height, [n](const Surface& source, Surface& canvas, const ChannelCounts& counts) {
        RenderDiagonalTile(source, canvas, counts, {.n = n});
      });
}

TEST(DiagonalTileTest, SizeFiveRampRunsAsTabled) {
  // Ramp indices j of rows 0..4; row 5 equals row 0.
  const int kRamp[5][10] = {
      {1, 2, 3, 4, 5, 1, 2, 3, 4, 5}, {3, 4, 5, 1, 2, 3, 4, 5, 1, 2},
      {5, 1, 2, 3, 4, 5, 1, 2, 3, 4}, {2, 3, 4, 5, 1, 2, 3, 4, 5, 1},
      {4, 5, 1, 2, 3, 4, 5, 1, 2, 3},
  };
  // Entry j is j * 255 / 6 rounded down: j = 1 gives 42 and j = 5 gives 212. Entry 0 is a filler,
  // since the ramp starts at 1.
  const int kThreshold[6] = {0, 42, 85, 127, 170, 212};
  const std::vector<int> seen = Probe(5, 10, 11);
  for (int y = 0; y < 11; ++y) {
    for (int x = 0; x < 10; ++x) {
      EXPECT_EQ(seen[static_cast<std::size_t>(y * 10 + x)], kThreshold[kRamp[y % 5][x]])
          << "pixel " << x << ", " << y;
    }
  }
}

TEST(DiagonalTileTest, SizeEightRampRunsAsTabled) {
  // Ramp indices j of rows 0..7; row 8 equals row 0.
  const int kRamp[8][8] = {
      {1, 2, 3, 4, 5, 6, 7, 8}, {6, 7, 8, 1, 2, 3, 4, 5}, {3, 4, 5, 6, 7, 8, 1, 2},
      {8, 1, 2, 3, 4, 5, 6, 7}, {5, 6, 7, 8, 1, 2, 3, 4}, {2, 3, 4, 5, 6, 7, 8, 1},
      {7, 8, 1, 2, 3, 4, 5, 6}, {4, 5, 6, 7, 8, 1, 2, 3},
  };
  // With eight steps the divisor is 9, so j = 2 gives 510 / 9 = 56.
  const int kThreshold[9] = {0, 28, 56, 85, 113, 141, 170, 198, 226};
  const std::vector<int> seen = Probe(8, 16, 17);
  for (int y = 0; y < 17; ++y) {
    for (int x = 0; x < 16; ++x) {
      EXPECT_EQ(seen[static_cast<std::size_t>(y * 16 + x)], kThreshold[kRamp[y % 8][x % 8]])
          << "pixel " << x << ", " << y;
    }
  }
}

TEST(DiagonalTileTest, EachRowIsTheRowAboveMovedThreeRight) {
  for (int n : {5, 8}) {
    const std::vector<int> seen = Probe(n, 24, 20);
    for (int y = 0; y + 1 < 20; ++y) {
      // Starts at 3 so that x - 3 stays inside the row above.
      for (int x = 3; x < 24; ++x) {
        EXPECT_EQ(seen[static_cast<std::size_t>((y + 1) * 24 + x)],
                  seen[static_cast<std::size_t>(y * 24 + x - 3)])
            << "N = " << n << ", pixel " << x << ", " << y;
      }
    }
  }
}

class DiagonalTileCommandTest : public ProgramTest {};

TEST_F(DiagonalTileCommandTest, FollowsThePicturesOwnBounds) {
  // Neither 13 nor 29 is a multiple of 5 or 8, so the tile is cut off at the right and bottom
  // edges.
  program.ReplacePicture(testing::NoisePicture(13, 29));
  SetLevels(u"6", u"2", u"9");
  ASSERT_TRUE(Press(kDiagonalTile5Command).ok());
  EXPECT_EQ(program.CanvasSurface, PlainDiagonalTile(program.SourceSurface, {6, 2, 9}, 5));
  ASSERT_TRUE(Press(kDiagonalTile8Command).ok());
  EXPECT_EQ(program.CanvasSurface, PlainDiagonalTile(program.SourceSurface, {6, 2, 9}, 8));
}

TEST_F(DiagonalTileCommandTest, TwoLevelsKeepBlackAndWhite) {
  // Every channel is 0 or 255 here and the thresholds tabled above lie strictly between, so with
  // two levels no pixel may change.
  Surface picture(40, 40);
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40; ++x)
      picture.SetPixel(x, y, (x + y) % 3 == 0 ? kWhite : PackColour(0, 255, 0));
  }
  program.ReplacePicture(picture);
  for (int command : {kDiagonalTile5Command, kDiagonalTile8Command}) {
    ASSERT_TRUE(Press(command).ok());
    EXPECT_EQ(program.CanvasSurface, program.SourceSurface) << "command " << command;
  }
}

}  // namespace
}  // namespace tramelle
