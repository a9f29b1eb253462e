// The tone adjustments at the edges of their ranges, their order, and the
// settings they refuse.
#include "surface/tone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tramelle {
namespace {

// Every grey and a few colours, one pixel each.
Surface Ramp() {
  Surface s(256 + 4, 1);
  for (int v = 0; v < 256; ++v) s.SetPixel(v, 0, PackColour(v, v, v));
  s.SetPixel(256, 0, 0x0000FFu);
  s.SetPixel(257, 0, PackColour(128, 100, 100));
  s.SetPixel(258, 0, 0x3070B0u);
  s.SetPixel(259, 0, 0xFFFFFFu);
  return s;
}

int GreyAt(const Surface& s, int v) { return RedOf(s.Pixel(v, 0)); }

Surface Toned(const Tone& tone) {
  Surface s = Ramp();
  EXPECT_TRUE(CheckTone(tone).ok());
  ApplyTone(tone, s);
  return s;
}

TEST(ToneTest, NeutralSettingsChangeNothing) { EXPECT_EQ(Toned({}), Ramp()); }

TEST(ToneTest, EachSettingAtItsEdges) {
  // value -> expected grey, for every grey.
  struct Case {
    const char* name;
    Tone tone;
    int (*expected)(int v);
  };
  const Case kCases[] = {
      {"brightness 1", {.brightness = 1}, [](int) { return 255; }},
      {"brightness -1", {.brightness = -1}, [](int) { return 0; }},
      {"brightness 0.2", {.brightness = 0.2}, [](int v) { return std::min(255, v + 51); }},
      {"contrast -1", {.contrast = -1}, [](int) { return 128; }},
      {"contrast 1", {.contrast = 1}, [](int v) { return v < 128 ? 0 : 255; }},
      {"contrast 1/2", {.contrast = 0.5}, [](int v) { return std::clamp(3 * v - 255, 0, 255); }},
      {"gamma 0.1",
       {.gamma = 0.1},
       [](int v) { return static_cast<int>(std::lround(255 * std::pow(v / 255.0, 10))); }},
      {"gamma 10",
       {.gamma = 10},
       [](int v) { return static_cast<int>(std::lround(255 * std::pow(v / 255.0, 0.1))); }},
  };
  for (const Case& c : kCases) {
    const Surface s = Toned(c.tone);
    for (int v = 0; v < 256; ++v) {
      ASSERT_EQ(s.Pixel(v, 0), PackColour(c.expected(v), c.expected(v), c.expected(v)))
          << c.name << ", grey " << v;
    }
  }
  // Gamma keeps black and white and bends the middle: 2 lifts 64 to 128.
  EXPECT_EQ(GreyAt(Toned({.gamma = 2}), 64), 128);
  EXPECT_EQ(GreyAt(Toned({.gamma = 0.1}), 255), 255);
  EXPECT_EQ(GreyAt(Toned({.gamma = 10}), 0), 0);
}

TEST(ToneTest, SaturationMovesAwayFromTheLuma) {
  const Surface grey = Toned({.saturation = 0});
  EXPECT_EQ(grey.Pixel(256, 0), PackColour(54, 54, 54));  // 0.2126 * 255
  for (int v = 0; v < 256; ++v) ASSERT_EQ(grey.Pixel(v, 0), PackColour(v, v, v));
  const Surface vivid = Toned({.saturation = 4});
  EXPECT_EQ(vivid.Pixel(257, 0), PackColour(194, 82, 82));
  EXPECT_EQ(vivid.Pixel(256, 0), 0x0000FFu);  // already at the edge
  EXPECT_EQ(vivid.Pixel(100, 0), PackColour(100, 100, 100));
}

TEST(ToneTest, BrightnessComesBeforeContrast) {
  // 64 + 0.25 lies just above the middle, which contrast 1 makes white;
  // the other way round 64 would go black and then to 64.
  EXPECT_EQ(GreyAt(Toned({.brightness = 0.25, .contrast = 1}), 64), 255);
  // Contrast before gamma: the step at the middle, then gamma keeps 0 and 1.
  EXPECT_EQ(GreyAt(Toned({.contrast = 1, .gamma = 3}), 100), 0);
}

TEST(ToneTest, RefusesSettingsOutsideTheirRanges) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Tone kRefused[] = {{.brightness = 1.5}, {.brightness = nan}, {.contrast = -1.01},
                           {.gamma = 0.05},     {.gamma = 10.5},     {.saturation = -0.1},
                           {.saturation = 4.5}};
  for (const Tone& tone : kRefused) EXPECT_FALSE(CheckTone(tone).ok());
  EXPECT_EQ(CheckTone({.gamma = 0}).english(), "gamma must be in 0.1..10, not 0.000000");
  EXPECT_TRUE(CheckTone({.brightness = -1, .contrast = 1, .gamma = 10, .saturation = 4}).ok());
}

}  // namespace
}  // namespace tramelle
