/*
 * Checks white noise dithering from the single threshold up to the pressed command. The threshold
 * formula is compared for the whole range of draws, and then the order and number of draws are
 * compared with a second RandomSource seeded with 7, so these tests depend on that seed. The
 * remaining tests compare the canvas with PlainWhiteNoise or count its lit pixels.
 */
#include "dither/white_noise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine_reference.h"
#include "plain_forms.h"
#include "program_fixture.h"

namespace tramelle {
namespace {

using testing::Decimal;
using testing::PlainDecide;
using testing::PlainWhiteNoise;
using testing::ProgramTest;

TEST(WhiteNoiseThresholdTest, EqualsTheIntegerFormForEveryDraw) {
  for (int r = 0; r <= RandomSource::kMax; ++r) {
    ASSERT_EQ(WhiteNoiseThreshold(r), 10 + (r * 235) / 32768) << "r = " << r;
  }
  EXPECT_EQ(WhiteNoiseThreshold(0), 10);
  // The division rounds down, so the top draw adds 234 and not 235: thresholds run from 10 to 244.
  EXPECT_EQ(WhiteNoiseThreshold(RandomSource::kMax), 244);
}

TEST(WhiteNoiseTest, TheKthDrawBelongsToPixelKModWidth) {
  constexpr int kWidth = 7;
  constexpr int kHeight = 3;
  RandomSource random;
  const std::vector<int> seen = testing::ProbeThresholds(
      kWidth, kHeight, [&](const Surface& source, Surface& canvas, const ChannelCounts& counts) {
        RenderWhiteNoise(source, canvas, counts, {.random = random});
      });
  RandomSource expected;
  expected.Seed(7);
  // Draws go row by row: with a width of 7, draw 9 belongs to x = 2, y = 1.
  for (int k = 0; k < kWidth * kHeight; ++k) {
    EXPECT_EQ(seen[static_cast<std::size_t>(k)], WhiteNoiseThreshold(expected.Next()))
        << "draw " << k;
  }
}

class WhiteNoiseCommandTest : public ProgramTest {};

TEST_F(WhiteNoiseCommandTest, DrawsOncePerPixel) {
  ASSERT_TRUE(Press(kWhiteNoiseCommand).ok());
  RandomSource random;
  random.Seed(7);
  // The three channels of a pixel share one draw. A draw for each channel would leave the source
  // 480000 steps on instead of 160000.
  for (int i = 0; i < 400 * 400; ++i) random.Next();
  EXPECT_EQ(program.Random.state(), random.state());
}

TEST_F(WhiteNoiseCommandTest, FollowsThePicturesOwnBounds) {
  program.ReplacePicture(testing::NoisePicture(31, 9));
  SetLevels(u"2", u"5", u"16");
  ASSERT_TRUE(Press(kWhiteNoiseCommand).ok());
  EXPECT_EQ(program.CanvasSurface, PlainWhiteNoise(program.SourceSurface, {2, 5, 16}));
}

TEST_F(WhiteNoiseCommandTest, TwoLevelsKeepTheEndsOfTheRange) {
  struct Case {
    int value;
    ColourWord every_pixel;
  };
  // 9 is below the lowest threshold and 244 equals the highest, which is enough to light a pixel.
  const Case kCases[] = {{0, 0}, {9, 0}, {244, kWhite}, {255, kWhite}};
  for (const Case& c : kCases) {
    UseFlatPicture(PackColour(c.value, c.value, c.value), 400, 400);
    ASSERT_TRUE(Press(kWhiteNoiseCommand).ok());
    EXPECT_EQ(std::ranges::count(program.CanvasSurface.Pixels(), c.every_pixel), 400 * 400)
        << "value " << c.value;
  }
  // Between the ends the share of lit pixels grows with the value.
  std::size_t previous = 0;
  // Value 10 lights just the pixels whose threshold is exactly 10, and 243 misses just those at
  // 244, so both ends must still differ from all black and all white.
  for (int value : {10, 60, 128, 200, 243}) {
    UseFlatPicture(PackColour(value, value, value), 400, 400);
    ASSERT_TRUE(Press(kWhiteNoiseCommand).ok());
    const auto lit =
        static_cast<std::size_t>(std::ranges::count(program.CanvasSurface.Pixels(), kWhite));
    EXPECT_GT(lit, previous) << "value " << value;
    previous = lit;
  }
}

}  // namespace
}  // namespace tramelle
