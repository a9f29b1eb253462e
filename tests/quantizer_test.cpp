/*
 * Checks how one colour channel is reduced to n levels, and that a seeded random source repeats
 * itself. A level count gives an input step and an output step, ChannelBounds uses both to find
 * two neighbouring levels for a value, and QuantizeChannel picks one of the two by a threshold
 * from 0 to 255. ChannelTable must reach the same decision from the level count alone, so the
 * plain functions serve as its reference.
 */
#include "matrix/quantizer.h"

#include <gtest/gtest.h>

#include "matrix/random_source.h"

namespace tramelle {
namespace {

TEST(ChannelStepsTest, PresetCounts) {
  struct Case {
    int n, input, output;
  };
  // The fraction of a step is dropped: 8 levels give 255 / 7 = 36.4, which counts as 36, so the
  // top level is 7 * 36 = 252 and not 255.
  constexpr Case kCases[] = {{2, 128, 255}, {4, 64, 85}, {8, 32, 36},
                             {16, 16, 17},  {32, 8, 8},  {256, 1, 1}};
  for (const Case& c : kCases) {
    EXPECT_EQ(ChannelSteps(c.n).input_step, c.input) << "n=" << c.n;
    EXPECT_EQ(ChannelSteps(c.n).output_step, c.output) << "n=" << c.n;
  }
}

TEST(ChannelBoundsTest, WorkedValues) {
  struct Case {
    int n, v, lower, upper, t;
  };
  // t is the place of v between its levels on a scale of 255, with the fraction dropped: for n = 8
  // and v = 100 it is (100 - 72) * 255 / 36 = 198. It can be negative: for n = 6 and v = 252 the
  // lower level is already 255, which gives (252 - 255) * 255 / 51 = -15.
  constexpr Case kCases[] = {
      {2, 0, -255, 0, 255},    {2, 1, 0, 255, 1},        {2, 100, 0, 255, 100},
      {2, 128, 0, 255, 128},   {2, 255, 0, 255, 255},    {4, 0, -85, 0, 255},
      {4, 40, 0, 85, 120},     {4, 64, 0, 85, 192},      {4, 85, 0, 85, 255},
      {4, 100, 85, 170, 45},   {4, 128, 85, 170, 129},   {4, 200, 170, 255, 90},
      {4, 255, 170, 255, 255}, {8, 0, -36, 0, 255},      {8, 20, 0, 36, 141},
      {8, 100, 72, 108, 198},  {8, 250, 216, 252, 240},  {8, 252, 216, 252, 255},
      {8, 253, 252, 288, 7},   {8, 255, 252, 288, 21},   {3, 170, 127, 254, 86},
      {3, 255, 254, 381, 2},   {6, 252, 255, 306, -15},  {6, 255, 255, 306, 0},
      {32, 249, 248, 256, 31}, {32, 255, 248, 256, 223},
  };
  for (const Case& c : kCases) {
    const auto steps = ChannelSteps(c.n);
    const auto bounds = ChannelBounds(c.v, steps.input_step, steps.output_step);
    EXPECT_EQ(bounds.lower, c.lower) << "n=" << c.n << " v=" << c.v;
    EXPECT_EQ(bounds.upper, c.upper) << "n=" << c.n << " v=" << c.v;
    ChannelTable table(c.n);
    EXPECT_EQ(table.position(c.v), c.t) << "n=" << c.n << " v=" << c.v;
  }
}

TEST(QuantizeChannelTest, DecisionsAtTheEdges) {
  struct Case {
    int n, v, threshold, result;
  };
  // The upper level is taken while the threshold is at most the position t of the table above. For
  // n = 6, v = 252 has t = -15 and stays at 255 even for threshold 0, while v = 255 has t = 0 and
  // goes up to 306 for threshold 0 only.
  constexpr Case kCases[] = {
      {4, 100, 45, 170}, {4, 100, 46, 85},   // a tie takes the upper level
      {8, 255, 22, 252}, {8, 255, 21, 288},  // upper level beyond 255
      {3, 255, 3, 254},  {3, 255, 2, 381},  {6, 252, 0, 255}, {6, 252, 255, 255}, {6, 255, 1, 255},
      {6, 255, 0, 306},  {2, 0, 0, 0},      {2, 99, 100, 0},  {2, 100, 100, 255},
  };
  for (const Case& c : kCases) {
    const auto steps = ChannelSteps(c.n);
    const auto bounds = ChannelBounds(c.v, steps.input_step, steps.output_step);
    EXPECT_EQ(QuantizeChannel(c.v, bounds.upper, bounds.lower, c.threshold), c.result)
        << "n=" << c.n << " v=" << c.v << " T=" << c.threshold;
  }
}

TEST(QuantizeChannelTest, EveryCountKeepsLevelsAndNeverGoesNegative) {
  for (int n = kMinLevelCount; n <= kMaxLevelCount; ++n) {
    const auto steps = ChannelSteps(n);
    for (int v = 0; v < 256; ++v) {
      const auto bounds = ChannelBounds(v, steps.input_step, steps.output_step);
      ASSERT_EQ(bounds.upper - bounds.lower, steps.output_step);
      for (int threshold = 0; threshold < 256; ++threshold) {
        const int result = QuantizeChannel(v, bounds.upper, bounds.lower, threshold);
        // Value 0 may have a negative lower level, such as -85 for n = 4, so its upper level 0
        // must win against every threshold.
        ASSERT_GE(result, 0) << "n=" << n << " v=" << v;
        ASSERT_EQ(result % steps.output_step, 0) << "n=" << n << " v=" << v;
      }
    }
  }
}

TEST(ChannelTableTest, DecideEqualsThePlainDecisionForEveryInput) {
  for (int n = kMinLevelCount; n <= kMaxLevelCount; ++n) {
    const ChannelTable table(n);
    const auto steps = ChannelSteps(n);
    for (int v = 0; v < 256; ++v) {
      const auto bounds = ChannelBounds(v, steps.input_step, steps.output_step);
      for (int threshold = 0; threshold < 256; ++threshold) {
        // The plain result can pass 255, and the table gives its low byte: 288 becomes 32.
        const int plain = QuantizeChannel(v, bounds.upper, bounds.lower, threshold) & 0xFF;
        ASSERT_EQ(table.Decide(v, threshold), plain)
            << "n=" << n << " v=" << v << " T=" << threshold;
      }
    }
  }
}

TEST(ChannelTableTest, AllLevelsPassUnchangedAt256) {
  const ChannelTable table(256);
  for (int v = 0; v < 256; ++v) {
    for (int threshold : {0, 1, 128, 255}) EXPECT_EQ(table.Decide(v, threshold), v);
  }
}

TEST(RandomSourceTest, ReproducesTheClassicSequence) {
  RandomSource random;
  random.Seed(7);
  for (int expected : {61, 17422, 15215, 7040, 15521, 6516}) EXPECT_EQ(random.Next(), expected);
  // Seeding again in the middle of a sequence must leave nothing of the earlier draws.
  random.Seed(1);
  for (int expected : {41, 18467, 6334}) EXPECT_EQ(random.Next(), expected);
}

TEST(RandomSourceTest, StaysInRangeAndReseedsExactly) {
  RandomSource random;
  random.Seed(7);
  int first[100];
  for (int& draw : first) {
    draw = random.Next();
    ASSERT_GE(draw, 0);
    ASSERT_LE(draw, RandomSource::kMax);
  }
  random.Seed(7);
  for (int draw : first) EXPECT_EQ(random.Next(), draw);
}

}  // namespace
}  // namespace tramelle
