#include "dither/error_diffusion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <set>
#include <string_view>
#include <thread>
#include <vector>

#include "dither/internal/diffusion_lanes.h"
#include "dither/internal/diffusion_threads.h"
#include "engine_reference.h"
#include "program_fixture.h"
#include "surface/grey.h"
#include "surface/grey_plane.h"
#include "surface/picture.h"

namespace tramelle {
namespace {

using detail::InstructionSet;
using testing::NoisePicture;

std::vector<InstructionSet> AvailableSets() {
  std::vector<InstructionSet> sets;
  for (InstructionSet set :
       {InstructionSet::kPortable, InstructionSet::kAvx2, InstructionSet::kAvx512Vbmi}) {
    if (detail::IsAvailable(set)) sets.push_back(set);
  }
  return sets;
}
using testing::ProgramTest;

// A 3x2 picture from its six pixels, row by row.
Surface Picture3x2(const std::array<ColourWord, 6>& pixels) {
  Surface picture(3, 2);
  for (int i = 0; i < 6; ++i) picture.SetPixel(i % 3, i / 3, pixels[static_cast<std::size_t>(i)]);
  return picture;
}

Surface Diffused(const Surface& source, DiffusionKernel kernel, bool serpentine = false,
                 ChannelCounts counts = {2, 2, 2}, bool linear = false) {
  Surface canvas(source.width(), source.height());
  RenderErrorDiffusion(source, canvas, counts,
                       {.kernel = kernel, .serpentine = serpentine, .linear = linear});
  return canvas;
}

// Linear light in 4095ths: round(4095 * the sRGB transfer function).
int Linear(int v) {
  const double c = v / 255.0;
  return static_cast<int>(
      std::lround(4095 * (c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4))));
}

// Red: row 0 black, row 1 100 100 0. Green: 100 everywhere. Blue: white.
const Surface kSmall = Picture3x2({0xFF6400, 0xFF6400, 0xFF6400, 0xFF6464, 0xFF6464, 0xFF6400});

// Floyd-Steinberg, 2 levels, sums a in sixteenths: wanted = v + floor((a + 8) / 16), and
// r = a - 16 * floor((a + 8) / 16) goes on to the next pixel of the row. Green, left to
// right in both rows:
//   (0,0) 100 -> 0, error 100: (1,0) +700, (0,1) +500, (1,1) +100
//   (1,0) 100 + 44 = 144 -> 255, r -4, error -111: (2,0) -777, (0,1) -333, (1,1) -555,
//         (2,1) -111
//   (2,0) a = -781: 100 - 49 = 51 -> 0, error 51: (1,1) +153, (2,1) +255
//   (0,1) a = 167: 100 + 10 = 110 -> 0, r 7, error 110: (1,1) +770
//   (1,1) a = -302 + 7 + 770 = 475: 100 + 30 = 130 -> 255, r -5, error -125: (2,1) -875
//   (2,1) a = 144 - 5 - 875 = -736: 100 - 46 = 54 -> 0
// Red has no error in row 0; in row 1 100 -> 0 passes +700 on, so 100 + 44 -> 255, whose
// error -111 brings the 0 of (2,1) below 0, clamped to 0 -> 0. Blue stays white.
TEST(ErrorDiffusionTest, FloydSteinbergSharesTheErrorInSixteenths) {
  const Surface expected = Picture3x2({0xFF0000, 0xFFFF00, 0xFF0000, 0xFF0000, 0xFFFFFF, 0xFF0000});
  EXPECT_EQ(Diffused(kSmall, DiffusionKernel::kFloydSteinberg), expected);
}

// Serpentine: row 1 is worked from the right and its shares go left. Red's (2,1) is 0, no
// error; (1,1) 100 -> 0 passes +700 to (0,1): 100 + 44 -> 255. Green's row 0 is as above,
// leaving (0,1) 167, (1,1) -302, (2,1) 144:
//   (2,1) 100 + 9 = 109 -> 0, r 0, error 109: (1,1) +763
//   (1,1) a = 461: 100 + 29 = 129 -> 255 (129 is nearer 255), r -3, error -126: (0,1) -882
//   (0,1) a = 167 - 3 - 882 = -718: 100 - 45 = 55 -> 0
TEST(ErrorDiffusionTest, SerpentineWorksOddRowsFromTheRight) {
  const Surface expected = Picture3x2({0xFF0000, 0xFFFF00, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFF0000});
  EXPECT_EQ(Diffused(kSmall, DiffusionKernel::kFloydSteinberg, true), expected);
}

// Atkinson, 2 levels, sums in eighths: wanted = v + floor((a + 4) / 8), an eighth of the
// error to each of six neighbours, the rest r of a to the next pixel. Green:
//   (0,0) 100 -> 0, error 100: (1,0) (2,0) (0,1) (1,1) +100 each
//   (1,0) 100 + 13 = 113 -> 0, r -4, error 113: (2,0) (0,1) (1,1) (2,1) +113 each
//   (2,0) a = 209: 100 + 26 = 126 -> 0, error 126: (1,1) (2,1) +126
//   (0,1) a = 213: 100 + 27 = 127 -> 0 (127 is nearer 0), r -3, error 127: (1,1) (2,1) +127
//   (1,1) a = 100 + 113 + 126 - 3 + 127 = 463: 100 + 58 = 158 -> 255, r -1, error -97
//   (2,1) a = 113 + 126 + 127 - 1 - 97 = 268: 100 + 34 = 134 -> 255
// Red's row 1: 100 -> 0 passes +100 on, 100 + 13 -> 0 passes 113 - 4 on, then 0 + 26 -> 0.
TEST(ErrorDiffusionTest, AtkinsonPassesOnSixEighths) {
  const Surface expected = Picture3x2({0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000, 0xFFFF00, 0xFFFF00});
  EXPECT_EQ(Diffused(kSmall, DiffusionKernel::kAtkinson), expected);
}

// The method written out plainly, with the published weights: a whole plane of sums per
// channel in 64 bits, every neighbour checked against the picture's edges; what rounding
// leaves of a sum goes on to the next pixel of the row.
struct PlainKernel {
  DiffusionKernel kernel;
  std::string_view name;
  int divisor;
  std::vector<std::array<int, 3>> taps;  // dx, dy, weight
};

// clang-format off
const std::vector<PlainKernel>& PlainKernels() {
  static const std::vector<PlainKernel> kernels = {
      {DiffusionKernel::kFloydSteinberg, "floyd-steinberg", 16,
       {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}}},
      {DiffusionKernel::kJarvisJudiceNinke, "jarvis", 48,
       {{1, 0, 7}, {2, 0, 5}, {-2, 1, 3}, {-1, 1, 5}, {0, 1, 7}, {1, 1, 5}, {2, 1, 3},
        {-2, 2, 1}, {-1, 2, 3}, {0, 2, 5}, {1, 2, 3}, {2, 2, 1}}},
      {DiffusionKernel::kStucki, "stucki", 42,
       {{1, 0, 8}, {2, 0, 4}, {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2},
        {-2, 2, 1}, {-1, 2, 2}, {0, 2, 4}, {1, 2, 2}, {2, 2, 1}}},
      {DiffusionKernel::kAtkinson, "atkinson", 8,
       {{1, 0, 1}, {2, 0, 1}, {-1, 1, 1}, {0, 1, 1}, {1, 1, 1}, {0, 2, 1}}},
      {DiffusionKernel::kBurkes, "burkes", 32,
       {{1, 0, 8}, {2, 0, 4}, {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2}}},
      {DiffusionKernel::kSierra, "sierra", 32,
       {{1, 0, 5}, {2, 0, 3}, {-2, 1, 2}, {-1, 1, 4}, {0, 1, 5}, {1, 1, 4}, {2, 1, 2},
        {-1, 2, 2}, {0, 2, 3}, {1, 2, 2}}},
      {DiffusionKernel::kSierraLite, "sierra-lite", 4, {{1, 0, 2}, {-1, 1, 1}, {0, 1, 1}}},
  };
  return kernels;
}
// clang-format on

// The levels a channel of `count` levels can come out as: every QuantizeChannel result that
// lies in 0..255.
std::vector<int> LevelSet(int count) {
  const ChannelStepsResult steps = ChannelSteps(count);
  std::set<int> levels;
  for (int v = 0; v < 256; ++v) {
    const ChannelBoundsResult b = ChannelBounds(v, steps.input_step, steps.output_step);
    for (int t : {0, 255}) {
      const int level = QuantizeChannel(v, b.upper, b.lower, t);
      if (level >= 0 && level <= 255) levels.insert(level);
    }
  }
  return {levels.begin(), levels.end()};
}

int Nearest(const std::vector<int>& levels, int value) {
  int best = levels.front();
  for (int level : levels) {
    if (std::abs(level - value) < std::abs(best - value)) best = level;
  }
  return best;
}

// With `linear`, values, wanted and levels are taken in linear light, and the level is
// the one whose linear light is nearest.
Surface PlainDiffusion(const Surface& source, const PlainKernel& k, bool serpentine,
                       const ChannelCounts& counts, bool linear = false) {
  const auto scaled = [linear](int v) { return linear ? Linear(v) : v; };
  const int top = scaled(255);
  const int w = source.width();
  const int h = source.height();
  const int n[3] = {counts.red, counts.green, counts.blue};
  Surface out(w, h);
  for (int c = 0; c < 3; ++c) {
    const std::vector<int> levels = LevelSet(n[c]);
    std::vector<int> nearest(static_cast<std::size_t>(top) + 1);
    for (int u = 0; u <= top; ++u) {
      int best = levels.front();
      for (int level : levels) {
        if (std::abs(scaled(level) - u) < std::abs(scaled(best) - u)) best = level;
      }
      nearest[static_cast<std::size_t>(u)] = best;
    }
    std::vector<std::int64_t> sums(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    const auto at = [w](int x, int y) { return static_cast<std::size_t>(y) * w + x; };
    for (int y = 0; y < h; ++y) {
      const bool backwards = serpentine && y % 2 == 1;
      for (int i = 0; i < w; ++i) {
        const int x = backwards ? w - 1 - i : i;
        const int v = scaled(static_cast<int>((source.Pixel(x, y) >> (8 * c)) & 0xFF));
        const std::int64_t a = sums[at(x, y)];
        // floor((a + D/2) / D) with a floor, not a truncation, for negative sums.
        const std::int64_t num = a + k.divisor / 2;
        const std::int64_t share =
            num >= 0 ? num / k.divisor : -((-num + k.divisor - 1) / k.divisor);
        const int wanted = static_cast<int>(std::clamp<std::int64_t>(v + share, 0, top));
        const int level = nearest[static_cast<std::size_t>(wanted)];
        const int next = x + (backwards ? -1 : 1);
        if (next >= 0 && next < w) sums[at(next, y)] += a - share * k.divisor;
        for (const auto& [dx, dy, weight] : k.taps) {
          const int nx = x + (backwards ? -dx : dx);
          if (nx < 0 || nx >= w || y + dy >= h) continue;
          sums[at(nx, y + dy)] += static_cast<std::int64_t>(wanted - scaled(level)) * weight;
        }
        const ColourWord others = out.Pixel(x, y) & ~(0xFFu << (8 * c));
        out.SetPixel(x, y, others | static_cast<ColourWord>(level) << (8 * c));
      }
    }
  }
  return out;
}

// Ties: the plain Nearest keeps the lower level, as the engine does.
TEST(ErrorDiffusionTest, MatchesThePlainFormForEveryKernel) {
  Surface photograph;
  LoadPicture(photograph);
  struct Case {
    Surface source;
    ChannelCounts counts;
  };
  const Case cases[] = {
      {photograph, {2, 2, 2}},
      {photograph, {8, 3, 129}},
      {NoisePicture(23, 9), {4, 256, 7}},
      {NoisePicture(1, 6, 2), {2, 5, 16}},
      {NoisePicture(7, 1, 3), {3, 2, 86}},
  };
  for (const PlainKernel& k : PlainKernels()) {
    for (bool serpentine : {false, true}) {
      for (const Case& c : cases) {
        ASSERT_EQ(Diffused(c.source, k.kernel, serpentine, c.counts),
                  PlainDiffusion(c.source, k, serpentine, c.counts))
            << k.name << (serpentine ? " serpentine" : "") << " on " << c.source.width() << "x"
            << c.source.height() << " at " << c.counts.red << "," << c.counts.green << ","
            << c.counts.blue;
      }
    }
  }
}

TEST(ErrorDiffusionTest, MatchesThePlainFormInLinearLight) {
  Surface photograph;
  LoadPicture(photograph);
  const struct {
    Surface source;
    ChannelCounts counts;
  } cases[] = {
      {photograph, {2, 2, 2}},
      {NoisePicture(23, 9), {4, 256, 7}},
      {NoisePicture(1, 6, 2), {2, 5, 16}},
  };
  for (const PlainKernel& k : PlainKernels()) {
    for (const auto& c : cases) {
      ASSERT_EQ(Diffused(c.source, k.kernel, true, c.counts, true),
                PlainDiffusion(c.source, k, true, c.counts, true))
          << k.name << " on " << c.source.width() << "x" << c.source.height();
    }
  }
}

// In linear light a flat area keeps its brightness as seen from afar: the mean linear light
// of the dots is that of the value (sRGB 128 is 0.216, not the 0.5 of half the dots white),
// within the edges' loss; diffused on the stored values it comes out far too bright.
TEST(ErrorDiffusionTest, LinearLightKeepsTheBrightnessOfFlatAreas) {
  for (int v : {32, 64, 128, 192, 230}) {
    const Surface flat = testing::FlatPicture(128, 128, v);
    for (bool linear : {true, false}) {
      const Surface out =
          Diffused(flat, DiffusionKernel::kFloydSteinberg, false, {2, 2, 2}, linear);
      double light = 0;
      for (ColourWord c : out.Pixels()) light += Linear(GreenOf(c));
      light /= 4095.0 * static_cast<double>(out.pixel_count());
      const double wanted = Linear(v) / 4095.0;
      if (linear) {
        EXPECT_NEAR(light, wanted, 0.01) << v;
      } else if (v == 128) {
        EXPECT_GT(light, wanted + 0.2) << "stored values at " << v;
      }
    }
  }
}

TEST(ErrorDiffusionTest, ComesOutOnlyAsTheQuantisersLevels) {
  Surface photograph;
  LoadPicture(photograph);
  for (int count : {2, 3, 6, 8, 9, 86, 129, 200, 256}) {
    const std::vector<int> levels = LevelSet(count);
    const Surface out =
        Diffused(photograph, DiffusionKernel::kJarvisJudiceNinke, false, {count, count, count});
    for (ColourWord c : out.Pixels()) {
      for (int v : {RedOf(c), GreenOf(c), BlueOf(c)}) {
        ASSERT_TRUE(std::ranges::binary_search(levels, v)) << v << " at " << count << " levels";
      }
    }
  }
}

// The extremes: black and white come out as their nearest levels everywhere (no error wraps
// round into the other extreme), and at 256 levels, where every value is a level, every
// flat value stays itself.
TEST(ErrorDiffusionTest, KeepsExtremesAndValuesThatAreLevels) {
  for (const PlainKernel& k : PlainKernels()) {
    for (int count : {2, 3, 8, 256}) {
      for (int v : {0, 255}) {
        const int level = Nearest(LevelSet(count), v);  // 254 for 255 at 3 levels
        for (bool linear : {false, true}) {
          ASSERT_EQ(Diffused(testing::FlatPicture(40, 30, v), k.kernel, true, {count, count, count},
                             linear),
                    testing::FlatPicture(40, 30, level))
              << k.name << " at " << v << ", " << count << " levels" << (linear ? ", linear" : "");
        }
      }
    }
    Surface ramp(256, 4);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 256; ++x) ramp.SetPixel(x, y, PackColour(x, 255 - x, x));
    }
    EXPECT_EQ(Diffused(ramp, k.kernel, false, {256, 256, 256}), ramp) << k.name;
  }
}

// For every value 0..255 the nearest level of the engine's level set of a channel, the
// lower on a tie.
std::array<std::uint8_t, 256> NearestLevels(int level_count) {
  const std::vector<int> set = detail::LevelSet(level_count);
  std::array<std::uint8_t, 256> nearest{};
  auto above = set.begin();  // the first level >= u, if any
  for (int u = 0; u < 256; ++u) {
    while (above != set.end() && *above < u) ++above;
    const int upper = above == set.end() ? set.back() : *above;
    const int lower = above == set.begin() ? upper : *(above - 1);
    nearest[static_cast<std::size_t>(u)] =
        static_cast<std::uint8_t>(u - lower <= upper - u ? lower : upper);
  }
  return nearest;
}

// The nearest-level table with a level above 255 left out and the values above the top
// level sent down to it.
TEST(ErrorDiffusionTest, NearestLevelsLeaveOutLevelsAbove255) {
  const auto eight = NearestLevels(8);  // 0, 36, ..., 252 (and 288)
  EXPECT_EQ(eight[17], 0);
  EXPECT_EQ(eight[18], 0);  // a tie keeps the lower level
  EXPECT_EQ(eight[19], 36);
  EXPECT_EQ(eight[255], 252);
  const auto two = NearestLevels(2);
  EXPECT_EQ(two[127], 0);
  EXPECT_EQ(two[128], 255);
}

// Rows worked on several threads at once come out as on one: every kernel, both
// directions and both scales, on thread counts up to more than the picture's bands of
// rows, on pictures narrower than the distance a row keeps behind the one above, lower
// than the thread count, one pixel wide or high, the photograph, and one wide enough that
// the threads are surely at work together. The small ones are also checked against the
// plain form.
TEST(ErrorDiffusionTest, AnyThreadCountGivesTheOneThreadResult) {
  Surface photograph;
  LoadPicture(photograph);
  const Surface sources[] = {
      photograph,
      NoisePicture(1, 37),
      NoisePicture(41, 1, 2),
      NoisePicture(3, 40, 3),
      NoisePicture(17, 100, 4),
      NoisePicture(3000, 100, 7),
      NoisePicture(70, 2, 5),
      NoisePicture(33, 13, 6),
  };
  const ChannelCounts counts{3, 2, 7};
  constexpr int kThreadCounts[] = {kAutoThreads, 2, 3, 7, 8, 15, 200};
  for (const PlainKernel& k : PlainKernels()) {
    for (const Surface& source : sources) {
      const bool small = source.pixel_count() < 5000;
      for (bool serpentine : {false, true}) {
        for (bool linear : {false, true}) {
          Surface one(source.width(), source.height());
          RenderErrorDiffusion(
              source, one, counts,
              {.kernel = k.kernel, .serpentine = serpentine, .linear = linear, .threads = 1});
          if (small) {
            ASSERT_EQ(one, PlainDiffusion(source, k, serpentine, counts, linear))
                << k.name << " on " << source.width() << "x" << source.height();
          }
          for (int threads : kThreadCounts) {
            Surface many(source.width(), source.height());
            RenderErrorDiffusion(source, many, counts,
                                 {.kernel = k.kernel,
                                  .serpentine = serpentine,
                                  .linear = linear,
                                  .threads = threads});
            ASSERT_EQ(many, one) << k.name << (serpentine ? " serpentine" : "")
                                 << (linear ? " linear" : "") << " on " << source.width() << "x"
                                 << source.height() << ", threads " << threads;
          }
        }
      }
    }
  }
}

// Left to choose, a picture of a megapixel or more that the lanes do not take (linear light,
// or an instruction set without lanes) goes on several threads: it still comes out as on one.
TEST(ErrorDiffusionTest, LeftToChooseALargePictureGivesTheOneThreadResult) {
  const Surface source = NoisePicture(1100, 960, 12);
  ASSERT_GE(source.pixel_count(), std::size_t{1} << 20);
  const ChannelCounts counts{2, 5, 3};
  for (const PlainKernel& k : PlainKernels()) {
    for (bool linear : {false, true}) {
      for (InstructionSet set : AvailableSets()) {
        Surface one(source.width(), source.height());
        detail::RenderErrorDiffusionWith(set, source, one, counts,
                                         {.kernel = k.kernel, .linear = linear, .threads = 1});
        Surface chosen(source.width(), source.height());
        detail::RenderErrorDiffusionWith(set, source, chosen, counts,
                                         {.kernel = k.kernel, .linear = linear});
        ASSERT_EQ(chosen, one) << k.name << (linear ? " linear" : "") << " with set "
                               << static_cast<int>(set);
        if (!linear && set != InstructionSet::kPortable) break;  // the lanes, tested below
      }
    }
  }
}

// Diffusions left to choose their threads take them from one budget of the
// process: one that finds it spent runs on its caller's thread alone, several
// at once share it, and each gives back what it took; none of which changes
// a pixel.
TEST(ErrorDiffusionTest, DiffusionsSideBySideShareTheThreadsAndKeepTheirPixels) {
  const Surface source = NoisePicture(1100, 960, 13);
  const ChannelCounts counts{2, 2, 2};
  ThreadBudget& budget = detail::DiffusionThreadBudget();
  const int whole = budget.left();
  for (const ErrorDiffusionParams params :
       {ErrorDiffusionParams{.kernel = DiffusionKernel::kFloydSteinberg},
        ErrorDiffusionParams{.kernel = DiffusionKernel::kAtkinson, .strength = 0.5}}) {
    ErrorDiffusionParams one_thread = params;
    one_thread.threads = 1;
    Surface one(source.width(), source.height());
    RenderErrorDiffusion(source, one, counts, one_thread);
    {
      const ThreadGrant all(budget, whole);
      Surface alone(source.width(), source.height());
      RenderErrorDiffusion(source, alone, counts, params);
      EXPECT_EQ(alone, one) << "with the budget spent";
    }
    std::vector<Surface> results(4, Surface(source.width(), source.height()));
    {
      std::vector<std::thread> side_by_side;
      for (Surface& result : results) {
        side_by_side.emplace_back([&] { RenderErrorDiffusion(source, result, counts, params); });
      }
      for (std::thread& t : side_by_side) t.join();
    }
    for (const Surface& result : results) EXPECT_EQ(result, one) << "side by side";
    EXPECT_EQ(budget.left(), whole);
  }
}

// The sixteen-row lanes of every instruction set that has them against the plain form, on
// sizes around their band of 16 rows, the 45 steps a band's last row starts behind its first,
// and the blocks of 8 steps, and one wider than a band's first wait; at every kind of level set,
// including one with a level past 255 left out (8) and 256 levels.
TEST(ErrorDiffusionTest, SixteenRowLanesGiveThePlainResult) {
  const Surface sources[] = {
      NoisePicture(1, 1),
      NoisePicture(2, 17, 2),
      NoisePicture(45, 16, 3),
      NoisePicture(46, 33, 4),
      NoisePicture(53, 15, 5),
      NoisePicture(8, 100, 6),
      NoisePicture(120, 40, 7),
      NoisePicture(1, 97, 8),
      NoisePicture(75, 301, 9),
      // Wide enough that a band takes the band above's hand-over in several spans.
      NoisePicture(900, 64, 10),
  };
  const ChannelCounts counts[] = {{2, 2, 2}, {256, 256, 256}, {8, 20, 3}};
  constexpr int kThreadCounts[] = {1, 2, 7, 15};
  bool ran = false;
  for (InstructionSet set : AvailableSets()) {
    for (const PlainKernel& k : PlainKernels()) {
      for (const Surface& source : sources) {
        for (const ChannelCounts& c : counts) {
          const std::array<std::vector<int>, 3> sets = {LevelSet(c.red), LevelSet(c.green),
                                                        LevelSet(c.blue)};
          const Surface plain = PlainDiffusion(source, k, false, c);
          for (int threads : kThreadCounts) {
            Surface canvas(source.width(), source.height());
            if (!detail::DiffuseInLanes(source, canvas, k.kernel, sets, set, threads)) continue;
            ran = true;
            ASSERT_EQ(canvas, plain)
                << k.name << " on " << source.width() << "x" << source.height() << " at " << c.red
                << "," << c.green << "," << c.blue << " with set " << static_cast<int>(set)
                << " on " << threads << " threads";
          }
        }
      }
    }
  }
  if (!ran) GTEST_SKIP() << "this processor has no AVX2";
}

// Every instruction set the processor has gives the plain result for every kernel, in both
// directions of work and both lights: the lanes where a set has them, the rows otherwise.
TEST(ErrorDiffusionTest, EveryInstructionSetGivesThePlainResult) {
  const Surface sources[] = {NoisePicture(37, 35, 8), NoisePicture(64, 20, 9)};
  const ChannelCounts counts[] = {{2, 2, 2}, {3, 7, 16}};
  for (const PlainKernel& k : PlainKernels()) {
    for (const Surface& source : sources) {
      for (const ChannelCounts& c : counts) {
        for (bool serpentine : {false, true}) {
          for (bool linear : {false, true}) {
            const Surface plain = PlainDiffusion(source, k, serpentine, c, linear);
            for (InstructionSet set : AvailableSets()) {
              Surface canvas(source.width(), source.height());
              detail::RenderErrorDiffusionWith(
                  set, source, canvas, c,
                  {.kernel = k.kernel, .serpentine = serpentine, .linear = linear});
              ASSERT_EQ(canvas, plain)
                  << k.name << " with set " << static_cast<int>(set)
                  << (serpentine ? " serpentine" : "") << (linear ? " linear" : "") << " at "
                  << c.red << "," << c.green << "," << c.blue;
            }
          }
        }
      }
    }
  }
}

// A grey picture as a plane `stride` bytes a row (its padding 0xA5), and as colour words.
struct GreyPicture {
  int width;
  int height;
  int stride;
  std::vector<std::uint8_t> bytes;
  Surface words;
};

GreyPicture GreyNoise(int width, int height, unsigned seed) {
  const Surface noise = NoisePicture(width, height, seed);
  GreyPicture grey{width, height, width + 5, {}, Surface(width, height)};
  grey.bytes.assign(static_cast<std::size_t>(grey.stride) * static_cast<std::size_t>(height), 0xA5);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Mostly a ramp, so that every level is met, with noise on it.
      const int v =
          std::clamp(x * 255 / std::max(1, width - 1) + RedOf(noise.Pixel(x, y)) % 61 - 30, 0, 255);
      grey.bytes[static_cast<std::size_t>(y * grey.stride + x)] = static_cast<std::uint8_t>(v);
      grey.words.SetPixel(x, y, GreyColour(v));
    }
  }
  return grey;
}

// A grey picture rendered through one plane comes out as its colour words rendered through
// three, in every channel: every kernel, both directions of work, both lights, several level
// counts and strengths, sizes around the lanes' bands and blocks, thread counts up to more
// than the bands (serpentine runs take one), and every instruction set (the lanes, the rows on
// threads, the rows on one thread). Rows are read and written by their stride: the canvas's padding
// stays as it was.
TEST(ErrorDiffusionTest, AGreyPlaneGivesTheColourResultInEveryChannel) {
  const GreyPicture pictures[] = {GreyNoise(1, 1, 1),   GreyNoise(2, 17, 2), GreyNoise(45, 16, 3),
                                  GreyNoise(53, 33, 4), GreyNoise(3, 40, 5), GreyNoise(97, 7, 6),
                                  GreyNoise(300, 40, 7)};
  constexpr int kLevelCounts[] = {2, 3, 16};
  constexpr double kStrengths[] = {kFullStrength, 0.6};
  constexpr int kThreadCounts[] = {1, 2, 7, 15};
  for (InstructionSet set : AvailableSets()) {
    for (const PlainKernel& k : PlainKernels()) {
      for (const GreyPicture& grey : pictures) {
        for (int levels : kLevelCounts) {
          for (double strength : kStrengths) {
            for (bool serpentine : {false, true}) {
              for (bool linear : {false, true}) {
                for (int threads : kThreadCounts) {
                  if (serpentine && threads > 1) break;  // serpentine runs stay on one thread
                  const ErrorDiffusionParams params{.kernel = k.kernel,
                                                    .serpentine = serpentine,
                                                    .linear = linear,
                                                    .strength = strength,
                                                    .threads = threads};
                  Surface colour(grey.width, grey.height);
                  detail::RenderErrorDiffusionWith(set, grey.words, colour,
                                                   {levels, levels, levels}, params);
                  const int out_stride = grey.width + 3;
                  std::vector<std::uint8_t> out(
                      static_cast<std::size_t>(out_stride) * static_cast<std::size_t>(grey.height),
                      0x5A);
                  detail::RenderGreyErrorDiffusionWith(
                      set, GreyPlane(grey.bytes.data(), grey.stride, grey.width, grey.height),
                      MutableGreyPlane(out.data(), out_stride, grey.width, grey.height), levels,
                      params);
                  Surface from_plane(grey.width, grey.height);
                  bool padding_kept = true;
                  for (int y = 0; y < grey.height; ++y) {
                    for (int x = 0; x < out_stride; ++x) {
                      const std::uint8_t v = out[static_cast<std::size_t>(y * out_stride + x)];
                      if (x < grey.width) {
                        from_plane.SetPixel(x, y, GreyColour(v));
                      } else {
                        padding_kept = padding_kept && v == 0x5A;
                      }
                    }
                  }
                  ASSERT_TRUE(padding_kept);
                  ASSERT_EQ(from_plane, colour)
                      << k.name << " on " << grey.width << "x" << grey.height << " at " << levels
                      << " levels, strength " << strength << (serpentine ? " serpentine" : "")
                      << (linear ? " linear" : "") << " on " << threads << " threads with set "
                      << static_cast<int>(set);
                }
              }
            }
          }
        }
      }
    }
  }
}

// Renders `source` band by band with the heights in `heights`, over and over from the
// top, the last band cut at the picture's end.
Surface RenderedInBands(RowBandRenderer& renderer, const Surface& source,
                        const std::vector<int>& heights) {
  Surface canvas(source.width(), source.height());
  const auto width = static_cast<std::size_t>(source.width());
  for (int y = 0, i = 0; y < source.height(); ++i) {
    const int rows =
        std::min(heights[static_cast<std::size_t>(i) % heights.size()], source.height() - y);
    const std::size_t at = width * static_cast<std::size_t>(y);
    const std::size_t count = width * static_cast<std::size_t>(rows);
    renderer.RenderBand(y, rows, source.Pixels().subspan(at, count),
                        canvas.Pixels().subspan(at, count));
    y += rows;
  }
  return canvas;
}

// Streamed in bands of any heights, error diffusion comes out as the plain form and as the
// whole-picture render (which takes the lanes where it can), for every
// kernel, both directions of work and both lights; once rewound, the same again.
TEST(ErrorDiffusionTest, BandsInOrderGiveTheWholePictureResult) {
  struct Case {
    Surface source;
    ChannelCounts counts;
    bool against_plain;
  };
  const Case cases[] = {
      {NoisePicture(1, 9, 21), {2, 2, 2}, true},
      {NoisePicture(23, 17, 22), {3, 7, 256}, true},
      {NoisePicture(200, 90, 23), {2, 4, 3}, false},
  };
  const std::vector<int> band_heights[] = {{1}, {2}, {3, 1, 5}, {16}, {1 << 20}};
  for (const PlainKernel& k : PlainKernels()) {
    for (const Case& c : cases) {
      for (bool serpentine : {false, true}) {
        for (bool linear : {false, true}) {
          const ErrorDiffusionParams params{
              .kernel = k.kernel, .serpentine = serpentine, .linear = linear};
          Surface whole(c.source.width(), c.source.height());
          RenderErrorDiffusion(c.source, whole, c.counts, params);
          if (c.against_plain) {
            ASSERT_EQ(whole, PlainDiffusion(c.source, k, serpentine, c.counts, linear)) << k.name;
          }
          const auto renderer = MakeErrorDiffusionBands(c.source.width(), c.counts, params);
          ASSERT_FALSE(renderer->AnyOrder());
          for (const std::vector<int>& heights : band_heights) {
            ASSERT_EQ(RenderedInBands(*renderer, c.source, heights), whole)
                << k.name << (serpentine ? " serpentine" : "") << (linear ? " linear" : "")
                << " on " << c.source.width() << "x" << c.source.height() << " in bands of "
                << heights.front() << " rows";
            renderer->Rewind();
          }
        }
      }
    }
  }
}

class DiffusionCommandTest : public ProgramTest {};

TEST_F(DiffusionCommandTest, RendersThePictureWithTheSerpentineAndLightSettings) {
  SetLevels(u"4", u"3", u"8");
  for (bool serpentine : {false, true}) {
    for (bool linear : {false, true}) {
      program.Serpentine = serpentine;
      program.LinearLight = linear;
      ASSERT_TRUE(Press(kStuckiCommand).ok());
      EXPECT_EQ(program.CanvasSurface, Diffused(program.SourceSurface, DiffusionKernel::kStucki,
                                                serpentine, {4, 3, 8}, linear))
          << serpentine << linear;
    }
  }
  EXPECT_EQ(program.LevelCounts, (ChannelCounts{4, 3, 8}));
  EXPECT_EQ(panel.repaint_requests(), 4);
}

TEST_F(DiffusionCommandTest, RefusesABadLevelBoxAndChangesNothing) {
  SetLevels(u"4", u"1", u"8");
  const Surface before = program.CanvasSurface;
  const Status status = Press(kFloydSteinbergCommand);
  EXPECT_FALSE(status.ok());
  EXPECT_NE(status.english().find("4001"), std::string::npos) << status.english();
  EXPECT_EQ(program.CanvasSurface, before);
  EXPECT_EQ(program.LevelCounts, (ChannelCounts{2, 2, 2}));
  EXPECT_EQ(panel.repaint_requests(), 0);
}

}  // namespace
}  // namespace tramelle
