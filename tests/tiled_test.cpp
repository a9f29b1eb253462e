/*
 * Presses the tiled dithering commands through the program fixture and checks the canvas they
 * leave. PlainTiled redraws the picture from the program's own state after a press, taking the
 * source, level counts, matrix and matrix size from there, so it tests the rendering and not how
 * the thresholds were made. The other tests pin thresholds, pixels or leftover state to values
 * worked out by hand. Sizes and levels are set before Press, and the program is read after it.
 */
#include "dither/tiled.h"

#include <gtest/gtest.h>

#include <set>

#include "matrix/quantizer.h"
#include "program_fixture.h"
#include "surface/grey.h"

namespace tramelle {
namespace {

using testing::ProgramTest;

// The tiled method written out plainly: tiles row by row, inside a tile
// column by column, every channel through ChannelBounds and QuantizeChannel.
Surface PlainTiled(const Program& p, bool grey) {
  // The copy supplies a surface to write into; the tiles cover the whole source, so none of its
  // pixels keeps the canvas's value.
  Surface out = p.CanvasSurface;
  const ChannelCounts& n = p.LevelCounts;
  const int counts[3] = {n.red, n.green, n.blue};
  const int w = p.SourceSurface.width();
  const int h = p.SourceSurface.height();
  for (int tile_y = 0; tile_y < h; tile_y += p.MatrixHeight) {
    for (int tile_x = 0; tile_x < w; tile_x += p.MatrixWidth) {
      for (int i = 0; i < p.MatrixWidth; ++i) {
        for (int j = 0; j < p.MatrixHeight; ++j) {
          const int x = tile_x + i;
          const int y = tile_y + j;
          // The last tiles can reach past the right and bottom edges. A width of 400 with a matrix
          // 3 wide leaves a final tile one column wide.
          if (x >= w || y >= h) continue;
          const ColourWord c = p.SourceSurface.Pixel(x, y);
          int channel[3] = {RedOf(c), GreenOf(c), BlueOf(c)};
          // All three channels get the same grey, so the result can show colour only where the
          // level counts differ.
          if (grey) channel[0] = channel[1] = channel[2] = GreyLevel(c, p.GreenEmphasis);
          int result[3];
          for (int k = 0; k < 3; ++k) {
            const auto steps = ChannelSteps(counts[k]);
            const auto b = ChannelBounds(channel[k], steps.input_step, steps.output_step);
            // The three channels of a pixel share one threshold, picked by the position inside the
            // tile.
            result[k] =
                QuantizeChannel(channel[k], b.upper, b.lower, p.ThresholdMatrix[CellIndex(i, j)]);
          }
          out.SetPixel(x, y, PackColour(result[0], result[1], result[2]));
        }
      }
    }
  }
  return out;
}

class TiledTest : public ProgramTest {};

TEST_F(TiledTest, MatchesThePlainFormOnThePhotograph) {
  struct Case {
    int command;
    const char16_t* size;
    const char16_t* levels[3];
  };
  // The size asked for need not be the size used: PlainTiled reads MatrixWidth and MatrixHeight
  // back from the program, so the cases with 100 and the cluster dots need no expected size here.
  const Case kCases[] = {
      {kOrderedDitherCommand, u"2", {u"2", u"2", u"2"}},
      {kOrderedDitherCommand, u"3", {u"8", u"8", u"4"}},  // tiles cut to one pixel at the edges
      {kOrderedDitherCommand, u"5", {u"3", u"6", u"32"}},
      {kOrderedDitherCommand, u"6", {u"4", u"4", u"4"}},
      {kOrderedDitherCommand, u"100", {u"256", u"2", u"17"}},
      {kMonochromeDitherCommand, u"8", {u"2", u"2", u"4"}},
      {kClusterDot4Command, u"2", {u"4", u"4", u"4"}},
      {kClusterDot8Command, u"2", {u"2", u"3", u"5"}},
      {kRandomMatrixCommand, u"7", {u"8", u"8", u"4"}},
      {kRandomMatrixCommand, u"64", {u"2", u"2", u"2"}},
      {kRandomMatrixCommand, u"1", {u"16", u"16", u"16"}},
  };
  for (const Case& c : kCases) {
    SetSize(c.size);
    SetLevels(c.levels[0], c.levels[1], c.levels[2]);
    ASSERT_TRUE(Press(c.command).ok());
    // Taken from the command because GreyMode is back at 0 once a monochrome press has finished.
    const bool grey = c.command == kMonochromeDitherCommand;
    EXPECT_EQ(program.CanvasSurface, PlainTiled(program, grey)) << "command " << c.command;
  }
}

TEST_F(TiledTest, FlatGreyBecomesACheckerboardWithTheTwoByTwoMatrix) {
  // The odd sides cut the tiles at the right and bottom edges, and the pattern must carry on
  // there. Levels and size are left as the fixture sets them.
  UseFlatPicture(GreyColour(128), 5, 3);
  ASSERT_TRUE(Press(kOrderedDitherCommand).ok());
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      const ColourWord expected = (x + y) % 2 == 0 ? kWhite : 0u;
      EXPECT_EQ(program.CanvasSurface.Pixel(x, y), expected) << x << "," << y;
    }
  }
}

TEST_F(TiledTest, WhiteUnderThe256ColourPresetKeepsTheLowBitsOf288) {
  UseFlatPicture(kWhite);
  SetLevels(u"8", u"8", u"4");
  SetSize(u"8");
  ASSERT_TRUE(Press(kOrderedDitherCommand).ok());
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      // With 8 levels the step is 36, and 255 lies 3 above the level 252. As 3 * 255 / 36 is
      // 21.25, thresholds up to 21 move it to the next level, 288, whose low eight bits are 32.
      // Blue has 4 levels with a step of 85, so 255 is a level itself and stays.
      const bool low_threshold = program.ThresholdMatrix[CellIndex(x, y)] <= 21;
      const int red_green = low_threshold ? 32 : 252;
      EXPECT_EQ(program.CanvasSurface.Pixel(x, y), PackColour(red_green, red_green, 255));
    }
  }
}

TEST_F(TiledTest, LevelsPassUnchanged) {
  SetLevels(u"4", u"4", u"4");
  Surface levels(4, 4);
  for (int x = 0; x < 4; ++x) {
    for (int y = 0; y < 4; ++y)
      levels.SetPixel(x, y, PackColour(85 * x, 85 * y, 85 * ((x + y) % 4)));
  }
  program.ReplacePicture(levels);
  ASSERT_TRUE(Press(kOrderedDitherCommand).ok());
  EXPECT_EQ(program.CanvasSurface, levels);
}

TEST_F(TiledTest, MonochromeIsBlackAndWhiteWithTwoLevelsAndColouredWithMixedCounts) {
  ASSERT_TRUE(Press(kMonochromeDitherCommand).ok());
  for (ColourWord c : program.CanvasSurface.Pixels()) ASSERT_TRUE(c == 0 || c == kWhite);
  // Grey mode lasts for the press alone, while the panel's green emphasis setting stays behind in
  // GreenEmphasis.
  EXPECT_EQ(program.GreyMode, 0);
  EXPECT_EQ(program.GreenEmphasis, 1);

  SetLevels(u"2", u"2", u"4");
  panel.SetGreenEmphasisOn(false);
  ASSERT_TRUE(Press(kMonochromeDitherCommand).ok());
  EXPECT_EQ(program.GreenEmphasis, 0);
  // Red has two levels and blue four, so a mid grey can give blue a level that red lacks. One such
  // pixel is enough.
  bool coloured = false;
  for (ColourWord c : program.CanvasSurface.Pixels()) coloured |= BlueOf(c) != RedOf(c);
  EXPECT_TRUE(coloured);
}

// With two levels a pixel lights when its value reaches the threshold. Grey 15 reaches one cell of
// the 4x4 matrix, (1, 1), and grey 30 reaches one more, (1, 2) just below it.
TEST_F(TiledTest, ClusterDotGrowsFromOneByOne) {
  UseFlatPicture(GreyColour(15), 4, 4);
  ASSERT_TRUE(Press(kClusterDot4Command).ok());
  std::set<std::pair<int, int>> lit;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      if (program.CanvasSurface.Pixel(x, y) == kWhite) lit.insert({x, y});
    }
  }
  EXPECT_EQ(lit, (std::set<std::pair<int, int>>{{1, 1}}));

  UseFlatPicture(GreyColour(30), 4, 4);
  ASSERT_TRUE(Press(kClusterDot4Command).ok());
  lit.clear();
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      if (program.CanvasSurface.Pixel(x, y) == kWhite) lit.insert({x, y});
    }
  }
  EXPECT_EQ(lit, (std::set<std::pair<int, int>>{{1, 1}, {1, 2}}));
}

TEST_F(TiledTest, RandomMatrixOfSizeOneUsesTheFirstDrawAndKeepsTheRanks) {
  ASSERT_TRUE(Press(kClusterDot4Command).ok());
  const Matrix64 ranks = program.IndexMatrix;
  SetSize(u"1");
  ASSERT_TRUE(Press(kRandomMatrixCommand).ok());
  // The first draw is 61, and 61 * 245 / 32768 is 0 in integers, so the threshold is 5.
  EXPECT_EQ(program.ThresholdMatrix[0], 5 + 61 * 245 / 32768);
  EXPECT_EQ(program.MatrixWidth, 1);
  EXPECT_EQ(program.IndexMatrix, ranks);
}

TEST_F(TiledTest, BayerAfterClusterDotRendersAsIfFresh) {
  SetSize(u"4");
  ASSERT_TRUE(Press(kOrderedDitherCommand).ok());
  const Surface fresh = program.CanvasSurface;
  ASSERT_TRUE(Press(kClusterDot8Command).ok());
  ASSERT_TRUE(Press(kOrderedDitherCommand).ok());
  EXPECT_EQ(program.CanvasSurface, fresh);
  // The size 4 press rewrites just its own part of the matrix, so cell (5, 5) still holds the
  // cluster dot's value, 510 / 65 = 7.
  EXPECT_EQ(program.ThresholdMatrix[CellIndex(5, 5)], (1 + 1) * 255 / 65);  // 8x8 leftover, unused
}

TEST_F(TiledTest, RepeatedRunsGiveTheSameImage) {
  SetSize(u"9");
  ASSERT_TRUE(Press(kRandomMatrixCommand).ok());
  const Surface first = program.CanvasSurface;
  // Another command in between replaces both canvas and thresholds, so a match means that the
  // random matrix was drawn again from the same start.
  ASSERT_TRUE(Press(kOrderedDitherCommand).ok());
  ASSERT_TRUE(Press(kRandomMatrixCommand).ok());
  EXPECT_EQ(program.CanvasSurface, first);
}

}  // namespace
}  // namespace tramelle
