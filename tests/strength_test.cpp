// --strength across every method: a strength a hair below 1 takes the
// strength paths and still gives today's result; 0 gives the nearest level.
#include "dither/strength.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "dither/combi_screen.h"
#include "dither/diagonal_tile.h"
#include "dither/error_diffusion.h"
#include "dither/modified_random.h"
#include "dither/supercell_select.h"
#include "dither/tiled.h"
#include "dither/white_noise.h"
#include "engine_reference.h"
#include "matrix/matrix_store.h"
#include "matrix/quantizer.h"

namespace tramelle {
namespace {

using Render = std::function<Surface(const Surface&, const ChannelCounts&, Light, double)>;

// Puts each dithering method behind one call shape, so the tests can loop over renderers that take
// quite different option structs. A render takes the source, channel counts, light and strength,
// and returns a new surface of the source's size. The name serves failure messages.
struct Method {
  const char* name;
  Render render;
  // Picks the reference for strength 0: MiddleThreshold when true, NearestLevels when false. An
  // entry that leaves it out counts as a threshold method, so error diffusion has to pass false
  // itself.
  bool thresholds = true;  // false: error diffusion
};

// Fills the 4x4 corner with 16 evenly spaced thresholds, with i % 4 along the major index and i /
// 4 along the other; the remaining cells stay 0. An offset of 8 and a step of 16 run from 8 to
// 248, inside a byte, while -40 and 22 run from -40 to 290 and leave it at both ends.
Matrix64 ThresholdRamp(int offset, int step) {
  Matrix64 m{};
  for (int i = 0; i < 16; ++i)
    m[static_cast<std::size_t>((i % 4) * kMatrixEdge + i / 4)] = offset + step * i;
  return m;
}

// Each entry creates its output, and its random source where it takes one, inside the call.
// Neither passes from one render to the next, so two calls that differ only in strength can be
// compared pixel by pixel.
std::vector<Method> Methods() {
  std::vector<Method> methods;
  for (const auto& [name, matrix] : {std::pair{"tiled", ThresholdRamp(8, 16)},
                                     std::pair{"tiled past a byte", ThresholdRamp(-40, 22)}}) {
    // The lambda holds its own copy of the matrix, because the pair it comes from is gone by the
    // time a test calls the render.
    methods.push_back(
        {name, [matrix](const Surface& s, const ChannelCounts& c, Light light, double strength) {
           Surface out(s.width(), s.height());
           RenderTiled(s, out, c, {.matrix = {matrix, 4, 4}, .light = light, .strength = strength});
           return out;
         }});
  }
  methods.push_back(
      {"combi screen", [](const Surface& s, const ChannelCounts& c, Light light, double strength) {
         Surface out(s.width(), s.height());
         RenderCombiScreen(s, out, c, {.light = light, .strength = strength});
         return out;
       }});
  methods.push_back(
      {"diagonal tile", [](const Surface& s, const ChannelCounts& c, Light light, double strength) {
         Surface out(s.width(), s.height());
         RenderDiagonalTile(s, out, c, {.n = 5, .light = light, .strength = strength});
         return out;
       }});
  methods.push_back(
      {"white noise", [](const Surface& s, const ChannelCounts& c, Light light, double strength) {
         Surface out(s.width(), s.height());
         RandomSource random;
         RenderWhiteNoise(s, out, c, {.random = random, .light = light, .strength = strength});
         return out;
       }});
  methods.push_back(
      {"supercell", [](const Surface& s, const ChannelCounts& c, Light light, double strength) {
         std::vector<Matrix64> candidates(kSupercellMatrices3.size());
         // The built-in candidates hold ranks, so each is first scaled to thresholds out of 255,
         // the form in which this renderer is given them here.
         for (std::size_t k = 0; k < candidates.size(); ++k) {
           NormalizeMatrix(kSupercellMatrices3[k], candidates[k], 3, 3, 255);
         }
         Surface out(s.width(), s.height());
         RandomSource random;
         RenderSupercellSelect(s, out, c,
                               {.candidates = candidates,
                                .size = 3,
                                .random = random,
                                .light = light,
                                .strength = strength});
         return out;
       }});
  methods.push_back(
      {"modified random",
       [](const Surface& s, const ChannelCounts& c, Light light, double strength) {
         Surface out(s.width(), s.height());
         RandomSource random;
         // Starts empty on each call, so no field from an earlier render can be picked up.
         std::vector<std::int32_t> field;
         RenderModifiedRandom(
             s, out, c, {.random = random, .field = field, .light = light, .strength = strength});
         return out;
       }});
  // Three kernels by two scan settings give six entries. This renderer takes a linear flag in
  // place of a Light, hence the comparison below.
  for (const auto kernel : {DiffusionKernel::kFloydSteinberg, DiffusionKernel::kAtkinson,
                            DiffusionKernel::kJarvisJudiceNinke}) {
    for (const bool serpentine : {false, true}) {
      methods.push_back({serpentine ? "error diffusion, serpentine" : "error diffusion",
                         [kernel, serpentine](const Surface& s, const ChannelCounts& c, Light light,
                                              double strength) {
                           Surface out(s.width(), s.height());
                           RenderErrorDiffusion(s, out, c,
                                                {.kernel = kernel,
                                                 .serpentine = serpentine,
                                                 .linear = light == Light::kLinear,
                                                 .strength = strength});
                           return out;
                         },
                         false});
    }
  }
  return methods;
}

// Each channel of each pixel at the level of its level set nearest to it,
// the lower on a tie.
Surface NearestLevels(const Surface& source, const ChannelCounts& counts) {
  const std::vector<int> sets[3] = {detail::LevelSet(counts.red), detail::LevelSet(counts.green),
                                    detail::LevelSet(counts.blue)};
  const auto nearest = [](const std::vector<int>& set, int v) {
    int best = set.front();
    // The strict comparison keeps the earlier entry on a tie, which is the lower level as long as
    // the set ascends. Between 0 and 255, a value of 100 is 100 away from one and 155 from the
    // other, so it becomes 0.
    for (const int level : set) {
      if (std::abs(level - v) < std::abs(best - v)) best = level;
    }
    return best;
  };
  Surface out(source.width(), source.height());
  for (std::size_t i = 0; i < source.pixel_count(); ++i) {
    const ColourWord c = source.Pixels()[i];
    out.Pixels()[i] = PackColour(nearest(sets[0], RedOf(c)), nearest(sets[1], GreenOf(c)),
                                 nearest(sets[2], BlueOf(c)));
  }
  return out;
}

// Each channel decided by the quantiser against the middle threshold alone:
// the lower of its two levels below the middle of its band, else the upper.
// Where the bands match the levels (counts that divide the range evenly
// enough) this is the nearest level; where a band reaches past its level
// (86 levels, say), it is the band's own choice.
Surface MiddleThreshold(const Surface& source, const ChannelCounts& counts, Light light) {
  // One table per channel, since the counts can differ. The light goes into the table and not into
  // Decide, so a change of light needs new tables.
  const ChannelTable tables[3] = {ChannelTable(counts.red, light),
                                  ChannelTable(counts.green, light),
                                  ChannelTable(counts.blue, light)};
  Surface out(source.width(), source.height());
  for (std::size_t i = 0; i < source.pixel_count(); ++i) {
    const ColourWord c = source.Pixels()[i];
    out.Pixels()[i] = PackColour(tables[0].Decide(RedOf(c), kMiddleThreshold),
                                 tables[1].Decide(GreenOf(c), kMiddleThreshold),
                                 tables[2].Decide(BlueOf(c), kMiddleThreshold));
  }
  return out;
}

// The first two entries are the ones for which the strength 0 test expects both references to
// agree, and it picks them by index. The last one has the 86 levels whose bands reach past their
// levels, so keep the order when adding counts.
constexpr ChannelCounts kCounts[] = {{2, 2, 2}, {3, 5, 8}, {16, 7, 86}};

TEST(StrengthTest, JustBelowOneIsTodaysResultForEveryMethod) {
  // Neither side is a multiple of the 4x4 or 3x3 tiles: 203 is 50 * 4 + 3 and 67 * 3 + 2, and 61
  // is 15 * 4 + 1 and 20 * 3 + 1. Tiles cut at the right and bottom edges are therefore compared
  // too.
  const Surface source = testing::NoisePicture(203, 61, 4);
  for (const Method& method : Methods()) {
    for (const ChannelCounts& counts : kCounts) {
      for (const Light light : {Light::kSrgb, Light::kLinear}) {
        const Surface today = method.render(source, counts, light, kFullStrength);
        ASSERT_EQ(method.render(source, counts, light, 1 - 1e-9), today)
            << method.name << ", " << counts.red << "/" << counts.green << "/" << counts.blue
            << (light == Light::kLinear ? ", linear" : "");
      }
    }
  }
}

TEST(StrengthTest, ZeroIsTheUnditheredMappingForEveryMethod) {
  Surface source = testing::NoisePicture(97, 13, 8);
  // Overwrites the first 256 pixels, which is two rows of 97 and 62 pixels of the third, so that
  // each channel meets all 256 values whatever the noise holds. Green runs against red and blue.
  for (int v = 0; v < 256; ++v) source.SetPixel(v % 97, v / 97, PackColour(v, 255 - v, v));
  // Ties the two references together where bands match levels, so for these counts the threshold
  // methods are held to the nearest level as well.
  for (const ChannelCounts& counts : {kCounts[0], kCounts[1]}) {
    ASSERT_EQ(MiddleThreshold(source, counts, Light::kSrgb), NearestLevels(source, counts));
  }
  for (const Method& method : Methods()) {
    for (const ChannelCounts& counts : kCounts) {
      // At strength 0 thresholds collapse to the middle one and carried errors to 0. Threshold
      // methods then follow the bands of the quantiser, while error diffusion goes to the nearest
      // level, and with 86 levels these can differ.
      const Surface want = method.thresholds ? MiddleThreshold(source, counts, Light::kSrgb)
                                             : NearestLevels(source, counts);
      ASSERT_EQ(method.render(source, counts, Light::kSrgb, 0), want)
          << method.name << ", " << counts.red << "/" << counts.green << "/" << counts.blue;
      // NearestLevels knows no light, so the linear check covers the threshold methods alone.
      if (method.thresholds) {
        ASSERT_EQ(method.render(source, counts, Light::kLinear, 0),
                  MiddleThreshold(source, counts, Light::kLinear))
            << method.name << ", linear";
      }
    }
  }
}

TEST(StrengthTest, AHalfMovesTheResultPartWay) {
  // A flat grey between two levels: full strength mixes both levels, none
  // gives the nearer one alone, a half lies between in how many pixels differ.
  Surface grey(64, 64);
  grey.Fill(PackColour(100, 100, 100));
  for (const Method& method : Methods()) {
    // Counts the pixels that come out black, the level nearer to 100. In the ramp from 8 to 248,
    // the threshold 88 lies below 100 and lights its cell at full strength; at a half it becomes
    // 108 and the cell stays black. So the count has to grow as the strength falls.
    const auto differing = [&](double strength) {
      const Surface out = method.render(grey, {2, 2, 2}, Light::kSrgb, strength);
      int black = 0;
      for (const ColourWord c : out.Pixels()) black += c == 0;
      return black;
    };
    const int full = differing(1);
    const int half = differing(0.5);
    EXPECT_EQ(differing(0), 64 * 64) << method.name;
    EXPECT_LT(full, half) << method.name;
    EXPECT_LT(half, 64 * 64) << method.name;
  }
}

// The expected values follow 128 + (threshold - 128) * strength: strength 1 returns the threshold
// itself, 0 returns 128 for either end, and 0 at a half gives 128 - 64 = 64.
TEST(StrengthTest, ThresholdsMoveTowardTheMiddle) {
  EXPECT_EQ(StrengthenedThreshold(0, 1), 0);
  EXPECT_EQ(StrengthenedThreshold(255, 1), 255);
  EXPECT_EQ(StrengthenedThreshold(0, 0), 128);
  EXPECT_EQ(StrengthenedThreshold(255, 0), 128);
  EXPECT_EQ(StrengthenedThreshold(0, 0.5), 64);
  EXPECT_EQ(StrengthenedThreshold(255, 0.5), 192);  // 191.5 rounds up
  // A threshold below a byte is scaled without being clamped first: 128 - 168 / 2 = 44, where
  // clamping to 0 would give 64.
  EXPECT_EQ(StrengthenedThreshold(-40, 0.5), 44);
  // Errors shrink toward 0, not toward 128. The halves -127.5 and 127.5 both round away from 0,
  // which keeps the two signs symmetric.
  EXPECT_EQ(StrengthenedError(-255, 0.5), -128);
  EXPECT_EQ(StrengthenedError(255, 0.5), 128);
  EXPECT_EQ(StrengthenedError(4095, 0), 0);
}

}  // namespace
}  // namespace tramelle
