/*
 * Checks modified random thresholds from a single visit up to the button press. A field starts as
 * white-noise thresholds; one smoothing pass clamps each element and hands shares of its distance
 * from 128 to later neighbours; FieldThreshold then maps the result to the threshold a pixel
 * meets. The early tests pin these steps with small hand-worked numbers, and the command tests run
 * the whole chain and compare it with a plain form.
 */
#include "dither/modified_random.h"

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
using testing::FillThresholdField;
using testing::PlainDecide;
using testing::PlainModifiedRandom;
using testing::ProgramTest;
using testing::SmoothThresholdField;

// The rows fit halving the distance to 128 first, then taking 3/4, 1/2 and 1/4 of that half,
// truncating at both steps. For 20 the half is 54, giving 40, 27 and 13; for 125 it is 1, so
// nothing is shared, where 3/8 of 3 in one step would give 1.
TEST(FieldVisitTest, SharesAndClamps) {
  struct Case {
    int value_at_visit;
    detail::FieldVisit visit;
  };
  // clang-format off
  const Case kCases[] = {
      {20, {20, 40, 27, 13}},
      {236, {236, -40, -27, -13}},  // truncation toward zero: not -41 and -14
      {124, {124, 1, 1, 0}},
      {125, {125, 0, 0, 0}},
      {128, {128, 0, 0, 0}},
      {131, {131, 0, 0, 0}},
      {132, {132, -1, -1, 0}},
      {10, {10, 44, 29, 14}},
      {-30, {10, 44, 29, 14}},      // pushed below 10: raised first
      {245, {245, -43, -29, -14}},
      {300, {245, -43, -29, -14}},  // pushed above 245: lowered first
  };
  // clang-format on
  for (const Case& c : kCases) {
    const detail::FieldVisit v = detail::VisitFieldElement(c.value_at_visit);
    EXPECT_EQ(v.value, c.visit.value) << "value " << c.value_at_visit;
    EXPECT_EQ(v.right, c.visit.right) << "value " << c.value_at_visit;
    EXPECT_EQ(v.below, c.visit.below) << "value " << c.value_at_visit;
    EXPECT_EQ(v.below_right, c.visit.below_right) << "value " << c.value_at_visit;
  }
}

TEST(FieldThresholdTest, MappingValues) {
  EXPECT_EQ(FieldThreshold(10), 12);
  EXPECT_EQ(FieldThreshold(12), 14);  // 3.2 + 10.8 is exactly 14
  EXPECT_EQ(FieldThreshold(128), 118);
  EXPECT_EQ(FieldThreshold(245), 223);
  // Integer arithmetic gives the exact floor of 0.9 * f + 3.2, so a floating-point result that
  // lands just under a whole number shows up here.
  for (int f = kFieldLow; f <= kFieldHigh; ++f) {
    EXPECT_EQ(FieldThreshold(f), (9 * f + 32) / 10) << "field value " << f;
  }
}

TEST(ThresholdFieldTest, StartsAsTheWhiteNoiseThresholds) {
  constexpr int kWidth = 9;
  constexpr int kHeight = 4;
  RandomSource random;
  // The probe renders and the fill share one source, so they agree only if the fill does not carry
  // on from draws the renders took.
  const std::vector<int> white_noise = testing::ProbeThresholds(
      kWidth, kHeight, [&](const Surface& source, Surface& canvas, const ChannelCounts& counts) {
        RenderWhiteNoise(source, canvas, counts, {.random = random});
      });
  std::vector<std::int32_t> field;
  FillThresholdField(field, kWidth, kHeight, random);
  ASSERT_EQ(field.size(), static_cast<std::size_t>(kWidth * kHeight));
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      EXPECT_EQ(field[FieldIndex(x, y, kHeight)],
                white_noise[static_cast<std::size_t>(y * kWidth + x)])
          << x << ", " << y;
    }
  }
}

TEST(ThresholdFieldTest, SharesAreSeenLaterInTheSamePass) {
  // 3 x 2, all 128 but (0, 0) = 20. (1, 0) is visited at 128 + 40 and passes
  // -15 on to (2, 0); (1, 1) collects +13 from (0, 0), -10 from (1, 0) and -9
  // from (0, 1). Shares past the last column or row are dropped.
  std::vector<std::int32_t> field(6, 128);
  field[FieldIndex(0, 0, 2)] = 20;
  SmoothThresholdField(field, 3, 2);
  // (2, 1) ends at 128 by cancellation, not because it is left alone: -5 from (1, 0), +3 from (2,
  // 0) at 113 and +2 from (1, 1) at 122.
  const int kAfter[2][3] = {{20, 168, 113}, {155, 122, 128}};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(field[FieldIndex(x, y, 2)], kAfter[y][x]) << x << ", " << y;
  }
}

TEST(ThresholdFieldTest, ClampedValuesAreStoredBack) {
  std::vector<std::int32_t> field = {5, 128};  // 2 x 1
  SmoothThresholdField(field, 2, 1);
  // The share comes from the clamped 10, giving 128 + 44; the raw 5 would give 45.
  EXPECT_EQ(field, (std::vector<std::int32_t>{10, 172}));
  field = {300};
  SmoothThresholdField(field, 1, 1);
  EXPECT_EQ(field, (std::vector<std::int32_t>{245}));
}

class ModifiedRandomCommandTest : public ProgramTest {};

TEST_F(ModifiedRandomCommandTest, FieldCoversThePictureWithinItsClamps) {
  ASSERT_TRUE(Press(kModifiedRandomCommand).ok());
  ASSERT_EQ(program.ThresholdField.size(), 400u * 400u);
  EXPECT_GE(*std::ranges::min_element(program.ThresholdField), 10);
  EXPECT_LE(*std::ranges::max_element(program.ThresholdField), 245);
  // (0, 0) receives no share and keeps its starting value, the first draw's.
  RandomSource random;
  // A match needs the render to draw from seed 7 and the first threshold to lie in 10..245, since
  // the visit clamps (0, 0) too.
  random.Seed(7);
  EXPECT_EQ(program.ThresholdField[0], WhiteNoiseThreshold(random.Next()));

  program.ReplacePicture(testing::NoisePicture(17, 6));
  SetLevels(u"3", u"2", u"64");
  ASSERT_TRUE(Press(kModifiedRandomCommand).ok());
  EXPECT_EQ(program.ThresholdField.size(), 17u * 6u);
  EXPECT_EQ(program.CanvasSurface, PlainModifiedRandom(program.SourceSurface, {3, 2, 64}));
}

TEST_F(ModifiedRandomCommandTest, TwoLevelsKeepTheEndsOfTheRange) {
  struct Case {
    int value;
    ColourWord every_pixel;
  };
  // Field values 10..245 map to thresholds 12..223, so 11 is below all of them and 223 reaches
  // even the highest.
  const Case kCases[] = {{11, 0}, {223, kWhite}};
  for (const Case& c : kCases) {
    UseFlatPicture(PackColour(c.value, c.value, c.value), 400, 400);
    ASSERT_TRUE(Press(kModifiedRandomCommand).ok());
    EXPECT_EQ(std::ranges::count(program.CanvasSurface.Pixels(), c.every_pixel), 400 * 400)
        << "value " << c.value;
  }
}

}  // namespace
}  // namespace tramelle
