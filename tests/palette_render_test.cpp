// Ordered dithering and error diffusion to a palette: outputs stay in the
// palette, flat areas keep their colour as seen from afar, plans match their
// plain form, and the render does not depend on threads or bands.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dither/combi_screen.h"
#include "dither/diagonal_tile.h"
#include "dither/internal/diffusion_kernels.h"
#include "dither/modified_random.h"
#include "dither/palette_diffusion.h"
#include "dither/palette_mixing.h"
#include "dither/palette_ordered.h"
#include "dither/palette_space.h"
#include "dither/palette_thresholds.h"
#include "dither/supercell_select.h"
#include "dither/tiled.h"
#include "dither/white_noise.h"
#include "matrix/generators.h"
#include "matrix/oklab.h"
#include "matrix/palette_sources.h"
#include "matrix/random_source.h"
#include "surface/picture.h"

namespace tramelle {
namespace {

Palette Named(std::string_view name) { return *BuiltInPalette(name); }

// A palette whose red entry shows as a dull red and whose white shows grey,
// as a measured panel might.
Palette MeasuredPanel() {
  return *Palette::Make({{0x000000, 0x101010}, {0xFFFFFF, 0xB0B0B0}, {0x0000FF, 0x202090}},
                        "measured");
}

Surface PhotographCrop(int width, int height) {
  Surface photo;
  LoadPicture(photo);
  Surface crop(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) crop.SetPixel(x, y, photo.Pixel(x + 100, y + 120));
  }
  return crop;
}

// Red across, green down, blue along the diagonal.
Surface Gradient(int width, int height) {
  Surface picture(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      picture.SetPixel(x, y,
                       PackColour(x * 255 / (width - 1), y * 255 / (height - 1),
                                  (x + y) * 255 / (width + height - 2)));
    }
  }
  return picture;
}

// Bayer 8x8 with the thresholds 4 * rank + 2, which give each of 64 plan
// slots to exactly one cell.
struct Bayer8 {
  Bayer8() {
    BayerWorkBuffers work{};
    BuildIndexMatrix(ranks, 8, work);
    for (int x = 0; x < 8; ++x) {
      for (int y = 0; y < 8; ++y) thresholds[CellIndex(x, y)] = 4 * ranks[CellIndex(x, y)] + 2;
    }
  }
  TiledMatrix matrix() const { return {thresholds, 8, 8}; }
  Matrix64 ranks{};
  Matrix64 thresholds{};
};

const Bayer8& Bayer() {
  static const Bayer8 bayer;
  return bayer;
}

std::set<ColourWord> WrittenSet(const Palette& palette) {
  std::set<ColourWord> colours;
  for (const PaletteEntry& e : palette.entries()) colours.insert(e.written);
  return colours;
}

// Pixels of the canvas that are not a written colour of the palette.
int StrayPixels(const Surface& canvas, const Palette& palette) {
  const std::set<ColourWord> allowed = WrittenSet(palette);
  int stray = 0;
  for (const ColourWord c : canvas.Pixels()) stray += allowed.count(c) == 0 ? 1 : 0;
  return stray;
}

// The mean shown colour of the canvas in linear light, each written colour
// taken as the shown colour of its first entry.
LinearRgb ShownMean(const Surface& canvas, const Palette& palette, int border = 0) {
  double r = 0, g = 0, b = 0;
  std::vector<ColourWord> inside;
  for (int y = border; y < canvas.height() - border; ++y) {
    for (int x = border; x < canvas.width() - border; ++x) inside.push_back(canvas.Pixel(x, y));
  }
  for (const ColourWord c : inside) {
    ColourWord shown = c;
    for (const PaletteEntry& e : palette.entries()) {
      if (e.written == c) {
        shown = e.shown;
        break;
      }
    }
    const LinearRgb linear = LinearOfColour(shown);
    r += linear.r;
    g += linear.g;
    b += linear.b;
  }
  const auto n = static_cast<double>(inside.size());
  return {static_cast<float>(r / n), static_cast<float>(g / n), static_cast<float>(b / n)};
}

float LargestDifference(const LinearRgb& p, const LinearRgb& q) {
  return std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
}

// Colours inside a palette's hull: blends of its shown colours in linear
// light with fixed weights, turned into stored colours.
std::vector<ColourWord> BlendsOf(const Palette& palette) {
  std::vector<ColourWord> blends;
  const int n = palette.size();
  for (int k = 0; k < 12; ++k) {
    const int i = (k * 7) % n;
    const int j = (k * 5 + 1) % n;
    const int m = (k * 3 + 2) % n;
    const float wi = 0.15f + 0.06f * static_cast<float>(k % 5);
    const float wj = 0.5f * (1 - wi);
    const LinearRgb a = LinearOfColour(palette.shown(i));
    const LinearRgb b = LinearOfColour(palette.shown(j));
    const LinearRgb c = LinearOfColour(palette.shown(m));
    blends.push_back(ColourOfLinear({wi * a.r + wj * b.r + wj * c.r, wi * a.g + wj * b.g + wj * c.g,
                                     wi * a.b + wj * b.b + wj * c.b}));
  }
  return blends;
}

Surface Flat(int edge, ColourWord c) {
  Surface picture(edge, edge);
  picture.Fill(c);
  return picture;
}

constexpr PaletteMix kMixes[] = {PaletteMix::kKnoll, PaletteMix::kYliluoma, PaletteMix::kNearest};

MixParams ParamsOf(PaletteMix mix) { return {.mix = mix, .slot_count = DefaultPlanSlots(mix)}; }

TEST(PaletteOrderedTest, EveryPixelIsAWrittenColourForEveryMixAndThresholdSource) {
  const Surface pictures[] = {PhotographCrop(160, 120), Gradient(96, 64)};
  const PatternThresholds diagonal(5, 1, 2, [](int i, int) { return (i + 1) * 255 / 6; });
  const PatternThresholds bayer = TiledThresholds(Bayer().matrix());
  const ThresholdRows* sources[] = {&bayer, &diagonal};
  for (const Palette& palette :
       {Named("eink-bwr"), Named("pico8"), Named("gameboy"), Named("zx"), MeasuredPanel()}) {
    for (const PaletteMix mix : kMixes) {
      const MixingPlans plans(palette, ParamsOf(mix));
      for (const Surface& picture : pictures) {
        for (const ThresholdRows* thresholds : sources) {
          Surface canvas(picture.width(), picture.height());
          RenderPaletteOrdered(picture, canvas, plans, *thresholds, 1);
          EXPECT_EQ(StrayPixels(canvas, palette), 0)
              << palette.size() << " colours, " << PaletteMixName(mix);
        }
      }
    }
  }
}

TEST(ThresholdRowsTest, EachMethodsRowsAreItsThresholds) {
  constexpr int kWidth = 77;
  RandomSource random;
  const WhiteNoiseThresholds noise(kWidth, 9, random);
  RandomSource after;
  after.Seed(7);
  for (int k = 0; k < kWidth * 9; ++k) static_cast<void>(after.Next());
  EXPECT_EQ(random.state(), after.state());
  const PatternThresholds diagonal5 = DiagonalTileThresholds(5);
  const PatternThresholds diagonal8 = DiagonalTileThresholds(8);
  const PatternThresholds combi = CombiScreenThresholds();
  const PatternThresholds tiled = TiledThresholds({Bayer().thresholds, 8, 3});
  std::vector<std::uint8_t> row(kWidth);
  for (const int y : {0, 1, 4, 5, 7, 8, 23}) {
    noise.Row(y, row);
    for (int x = 0; x < kWidth; ++x) {
      ASSERT_EQ(row[static_cast<std::size_t>(x)], WhiteNoiseThresholdAt(x, y, kWidth))
          << x << "," << y;
    }
    diagonal5.Row(y, row);
    for (int x = 0; x < kWidth; ++x)
      ASSERT_EQ(row[static_cast<std::size_t>(x)], DiagonalTileThresholdAt(5, x, y));
    diagonal8.Row(y, row);
    for (int x = 0; x < kWidth; ++x)
      ASSERT_EQ(row[static_cast<std::size_t>(x)], DiagonalTileThresholdAt(8, x, y));
    combi.Row(y, row);
    for (int x = 0; x < kWidth; ++x)
      ASSERT_EQ(row[static_cast<std::size_t>(x)], CombiScreenThresholdAt(x, y));
    tiled.Row(y, row);
    for (int x = 0; x < kWidth; ++x) {
      ASSERT_EQ(row[static_cast<std::size_t>(x)],
                TiledThresholdAt({Bayer().thresholds, 8, 3}, x, y));
    }
  }
}

TEST(PaletteOrderedTest, FlatAreasInsideTheHullKeepTheirLinearMean) {
  // Knoll's 64 candidates and Yliluoma's 16 place the mean within a 128th
  // and a 32nd of the palette's steps, once the plan is refined; the cell a
  // colour falls in moves it by at most two stored levels on each channel,
  // up to 0.02 in linear light.
  struct Case {
    PaletteMix mix;
    float tolerance;
  };
  constexpr Case kCases[] = {{PaletteMix::kKnoll, 0.02f}, {PaletteMix::kYliluoma, 0.06f}};
  for (const Case& c : kCases) {
    for (const std::string_view name : {"bw", "eink-bwr", "pico8", "cga16", "gameboy"}) {
      const Palette palette = Named(name);
      const MixingPlans plans(palette, ParamsOf(c.mix));
      for (const ColourWord colour : BlendsOf(palette)) {
        const Surface flat = Flat(64, colour);
        Surface canvas(64, 64);
        RenderPaletteOrdered(flat, canvas, plans, TiledThresholds(Bayer().matrix()), 1);
        EXPECT_LE(LargestDifference(ShownMean(canvas, palette), LinearOfColour(colour)),
                  c.tolerance)
            << name << " " << PaletteMixName(c.mix) << " " << HexText(colour);
      }
    }
  }
}

TEST(PaletteOrderedTest, ShownColoursAreMixedAndWrittenOnesWritten) {
  const Palette panel = MeasuredPanel();
  const MixingPlans plans(panel, ParamsOf(PaletteMix::kKnoll));
  // The panel's grey white is what a light grey asks for; pure white lies
  // outside what the panel shows and takes its lightest entry everywhere.
  const Surface grey = Flat(16, PackColour(0xB0, 0xB0, 0xB0));
  const Surface white = Flat(16, kWhite);
  for (const Surface* flat : {&grey, &white}) {
    Surface canvas(16, 16);
    RenderPaletteOrdered(*flat, canvas, plans, TiledThresholds(Bayer().matrix()), 1);
    for (const ColourWord c : canvas.Pixels()) EXPECT_EQ(c, kWhite);
  }
}

TEST(PaletteOrderedTest, AnEntrysOwnColourTakesThatEntryEverywhere) {
  for (const std::string_view name : {"pico8", "c64", "gameboy", "websafe"}) {
    const Palette palette = Named(name);
    for (const PaletteMix mix : kMixes) {
      const MixingPlans plans(palette, ParamsOf(mix));
      for (int k = 0; k < palette.size(); ++k) {
        for (int t = 0; t < 256; t += 17) {
          EXPECT_EQ(plans.EntryAt(palette.shown(k), t), k) << name << " entry " << k;
        }
        const MixingPlan plan = plans.PlanOf(palette.shown(k));
        EXPECT_EQ(std::count(plan.entries.begin(), plan.entries.begin() + plan.slot_count, k),
                  plan.slot_count);
      }
    }
  }
}

// How far the mean of the plan's shown colours lies from the colour in
// linear light, squared.
float MeanDistance(const Palette& palette, const std::vector<int>& plan, const LinearRgb& colour) {
  LinearRgb sum;
  for (const int k : plan) {
    const LinearRgb c = LinearOfColour(palette.shown(k));
    sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
  }
  const float share = 1.0f / static_cast<float>(plan.size());
  const float dr = sum.r * share - colour.r;
  const float dg = sum.g * share - colour.g;
  const float db = sum.b * share - colour.b;
  return dr * dr + dg * dg + db * db;
}

// Knoll's pattern dithering as Yliluoma's article writes it, with the error
// fed back whole and the nearest colour by a scan of the shown colours.
std::vector<int> PlainKnoll(const Palette& palette, const LinearRgb& colour, int candidates) {
  std::vector<LinearRgb> linear;
  std::vector<Oklab> lab;
  LinearRgb low{1, 1, 1}, high{0, 0, 0};
  for (const PaletteEntry& e : palette.entries()) {
    linear.push_back(LinearOfColour(e.shown));
    lab.push_back(OklabOfColour(e.shown));
    low = {std::min(low.r, linear.back().r), std::min(low.g, linear.back().g),
           std::min(low.b, linear.back().b)};
    high = {std::max(high.r, linear.back().r), std::max(high.g, linear.back().g),
            std::max(high.b, linear.back().b)};
  }
  std::vector<int> plan;
  LinearRgb error;
  for (int i = 0; i < candidates; ++i) {
    const LinearRgb wanted{std::clamp(colour.r + error.r, low.r, high.r),
                           std::clamp(colour.g + error.g, low.g, high.g),
                           std::clamp(colour.b + error.b, low.b, high.b)};
    const Oklab target = OklabOf(wanted);
    int best = 0;
    for (int k = 1; k < palette.size(); ++k) {
      if (OklabDistanceSquared(lab[static_cast<std::size_t>(k)], target) <
          OklabDistanceSquared(lab[static_cast<std::size_t>(best)], target)) {
        best = k;
      }
    }
    plan.push_back(best);
    const LinearRgb& chosen = linear[static_cast<std::size_t>(best)];
    error = {error.r + (colour.r - chosen.r), error.g + (colour.g - chosen.g),
             error.b + (colour.b - chosen.b)};
  }
  // The refinement: the one move of a slot to another entry that brings the
  // mean nearest, while one helps, at most once per slot.
  const auto mean_distance = [&](const std::vector<int>& entries) {
    return MeanDistance(palette, entries, colour);
  };
  for (int round = 0; round < candidates; ++round) {
    std::vector<int> best_plan = plan;
    float best = mean_distance(plan);
    for (std::size_t s = 0; s < plan.size(); ++s) {
      for (int k = 0; k < palette.size(); ++k) {
        std::vector<int> moved = plan;
        moved[s] = k;
        if (mean_distance(moved) < best) {
          best = mean_distance(moved);
          best_plan = moved;
        }
      }
    }
    if (best_plan == plan) break;
    plan = best_plan;
  }
  std::stable_sort(plan.begin(), plan.end(), [&](int p, int q) {
    const float lp = lab[static_cast<std::size_t>(p)].l;
    const float lq = lab[static_cast<std::size_t>(q)].l;
    return lp != lq ? lp > lq : p < q;
  });
  return plan;
}

TEST(MixingPlanTest, KnollMatchesItsPlainFormAndTheCacheMatchesThePlans) {
  for (const std::string_view name : {"eink-7", "pico8", "cga"}) {
    const Palette palette = Named(name);
    const MixParams params = ParamsOf(PaletteMix::kKnoll);
    const MixingPlans plans(palette, params);
    for (std::size_t cell = 0; cell < MixingPlans::kCells; cell += 16411) {
      const LinearRgb colour = MixingPlans::CellColour(cell);
      const MixingPlan plan = DeviseMixingPlan(plans.space(), params, colour);
      const std::vector<int> plain = PlainKnoll(palette, colour, params.slot_count);
      ASSERT_EQ(plan.slot_count, params.slot_count);
      const std::vector<int> devised(plan.entries.begin(), plan.entries.begin() + plan.slot_count);
      // The sums are added in another order here, which may tip a near tie
      // of two moves the other way: then both means are equally near.
      if (devised != plain) {
        EXPECT_NEAR(MeanDistance(palette, devised, colour), MeanDistance(palette, plain, colour),
                    1e-6)
            << name << " cell " << cell;
      }
      // A stored colour of the cell that is no entry's colour takes the plan.
      const ColourWord stored = ColourOfLinear(colour);
      ASSERT_EQ(plans.CellOf(stored), cell);
      bool is_entry = false;
      for (int k = 0; k < palette.size(); ++k) is_entry = is_entry || palette.shown(k) == stored;
      if (is_entry) continue;
      for (int t = 0; t < 256; ++t) {
        ASSERT_EQ(plans.EntryAt(stored, t),
                  plan.entries[static_cast<std::size_t>(PlanSlot(t, plan.slot_count))]);
      }
      const MixingPlan shown = plans.PlanOf(stored);
      EXPECT_TRUE(std::equal(plan.entries.begin(), plan.entries.begin() + plan.slot_count,
                             shown.entries.begin()));
    }
  }
}

TEST(MixingPlanTest, YliluomaTakesTheBestMeanAndNearestTheOffsetColour) {
  // Black and white: a plan of 16 whose count of white is the one whose
  // mean comes nearest to the grey, lightest first.
  const PaletteSpace bw(Named("bw"));
  for (int v = 0; v < 256; v += 15) {
    const LinearRgb grey{LinearOf(v), LinearOf(v), LinearOf(v)};
    const MixingPlan plan =
        DeviseMixingPlan(bw, {.mix = PaletteMix::kYliluoma, .slot_count = 16}, grey);
    int whites = 0;
    for (int s = 0; s < 16; ++s) whites += plan.entries[static_cast<std::size_t>(s)];
    for (int s = 0; s < 16; ++s) EXPECT_EQ(plan.entries[static_cast<std::size_t>(s)], s < whites);
    const auto distance = [&](int n) { return std::abs(static_cast<float>(n) / 16.0f - grey.r); };
    if (whites > 0) {
      EXPECT_LE(distance(whites), distance(whites - 1)) << v;
    }
    if (whites < 16) {
      EXPECT_LE(distance(whites), distance(whites + 1)) << v;
    }
  }
  // Nearest with strength 0 is the nearest entry at every slot.
  const PaletteSpace pico8(Named("pico8"));
  for (const ColourWord c : {0x336699u, 0x808080u, 0x10E0F0u}) {
    const MixingPlan plan = DeviseMixingPlan(
        pico8, {.mix = PaletteMix::kNearest, .slot_count = 8, .strength = 0}, LinearOfColour(c));
    for (int s = 0; s < 8; ++s) {
      EXPECT_EQ(plan.entries[static_cast<std::size_t>(s)], pico8.Nearest(OklabOfColour(c)));
    }
  }
}

// Supercell select's and modified random's palette forms take the
// thresholds their level renders use, and leave the draws where those do.
TEST(ThresholdRowsTest, SupercellSelectAndModifiedRandomRowsAreTheirLevelRendersThresholds) {
  constexpr int kWidth = 23;
  constexpr int kHeight = 11;
  std::vector<Matrix64> candidates(kSupercellMatrices3.size());
  for (std::size_t k = 0; k < candidates.size(); ++k) {
    NormalizeMatrix(kSupercellMatrices3[k], candidates[k], 3, 3, 255);
  }
  RandomSource by_rows;
  const SupercellSelectThresholds supercell(candidates, 3, kWidth, kHeight, by_rows);
  RandomSource by_levels;
  const auto levels = MakeSupercellSelectBands(
      kWidth, kHeight, {2, 2, 2}, {.candidates = candidates, .size = 3, .random = by_levels});
  EXPECT_EQ(by_rows.state(), by_levels.state());
  std::vector<std::uint8_t> row(kWidth);
  for (int y = 0; y < kHeight; ++y) {
    supercell.Row(y, row);
    for (int x = 0; x < kWidth; ++x) {
      const int k =
          SupercellSelectCandidateAt(static_cast<int>(candidates.size()), 3, kWidth, x, y);
      ASSERT_EQ(row[static_cast<std::size_t>(x)],
                candidates[static_cast<std::size_t>(k)][CellIndex(x % 3, y % 3)])
          << x << "," << y;
    }
  }

  RandomSource random;
  std::vector<std::uint8_t> seen;
  const auto rows = MakeModifiedRandomThresholdBands(
      kWidth, kHeight, random,
      [&](std::span<const std::uint8_t> t, std::span<const ColourWord>, std::span<ColourWord>) {
        seen.insert(seen.end(), t.begin(), t.end());
      });
  const Surface picture = Gradient(kWidth, kHeight);
  Surface canvas(kWidth, kHeight);
  detail::RenderSurfaceInBands(*rows, picture, canvas, 1);
  RandomSource level_random;
  std::vector<std::int32_t> field;
  Surface level_canvas(kWidth, kHeight);
  RenderModifiedRandom(picture, level_canvas, {2, 2, 2}, {.random = level_random, .field = field});
  EXPECT_EQ(random.state(), level_random.state());
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(kWidth * kHeight));
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      ASSERT_EQ(seen[static_cast<std::size_t>(y * kWidth + x)],
                ModifiedRandomThresholdAt(field, x, y, kHeight))
          << x << "," << y;
    }
  }
}

// Strength moves each threshold toward the middle before it picks a slot:
// 1 is the full mix, 0 the nearest entry.
TEST(PaletteOrderedTest, StrengthMovesThresholdsTowardTheMiddle) {
  const Surface pictures[] = {PhotographCrop(90, 70), Gradient(64, 48)};
  const Matrix64& bayer = Bayer().thresholds;
  const PatternThresholds full = TiledThresholds(Bayer().matrix());
  for (const Palette& palette : {Named("pico8"), Named("eink-bwr"), MeasuredPanel()}) {
    const PaletteSpace space(palette);
    for (const PaletteMix mix : kMixes) {
      const MixingPlans plans(palette, ParamsOf(mix));
      for (const Surface& picture : pictures) {
        SCOPED_TRACE(std::to_string(palette.size()) + " colours, " +
                     std::string(PaletteMixName(mix)));
        Surface plain(picture.width(), picture.height());
        RenderPaletteOrdered(picture, plain, plans, full, 1);
        Surface at_one(picture.width(), picture.height());
        RenderPaletteOrdered(picture, at_one, plans, full, 1, 1.0);
        EXPECT_EQ(at_one, plain);
        Surface at_zero(picture.width(), picture.height());
        RenderPaletteOrdered(picture, at_zero, plans, full, 1, 0.0);
        Surface nearest(picture.width(), picture.height());
        RenderPaletteNearest(picture, nearest, space, 1);
        EXPECT_EQ(at_zero, nearest);
        for (const double strength : {0.25, 0.6}) {
          const PatternThresholds pulled(8, 8, 0, [&](int i, int r) {
            return 128 + static_cast<int>(std::lround(strength * (bayer[CellIndex(i, r)] - 128)));
          });
          Surface by_strength(picture.width(), picture.height());
          RenderPaletteOrdered(picture, by_strength, plans, full, 1, strength);
          Surface by_pulled(picture.width(), picture.height());
          RenderPaletteOrdered(picture, by_pulled, plans, pulled, 1);
          EXPECT_EQ(by_strength, by_pulled) << strength;
          EXPECT_EQ(StrayPixels(by_strength, palette), 0) << strength;
        }
      }
    }
  }
}

TEST(PaletteOrderedTest, BlackAndWhiteOnGreyAgreesWithTheTwoLevelMethod) {
  // Both take white at the lowest thresholds, so at any grey the white
  // pixels of one render contain those of the other; their counts differ by
  // the plan's rounding. Black and white themselves stay as they are.
  const MixingPlans plans(Named("bw"), ParamsOf(PaletteMix::kKnoll));
  for (int v = 0; v < 256; ++v) {
    Surface tile(8, 8);
    tile.Fill(PackColour(v, v, v));
    Surface by_levels(8, 8);
    Surface by_plan(8, 8);
    RenderTiled(tile, by_levels, {2, 2, 2}, {.matrix = Bayer().matrix(), .light = Light::kLinear});
    RenderPaletteOrdered(tile, by_plan, plans, TiledThresholds(Bayer().matrix()), 1);
    int level_whites = 0, plan_whites = 0, only_levels = 0, only_plan = 0;
    for (std::size_t k = 0; k < 64; ++k) {
      const bool l = by_levels.Pixels()[k] == kWhite;
      const bool p = by_plan.Pixels()[k] == kWhite;
      level_whites += l;
      plan_whites += p;
      only_levels += l && !p;
      only_plan += p && !l;
    }
    EXPECT_TRUE(only_levels == 0 || only_plan == 0) << "grey " << v;
    EXPECT_LE(std::abs(level_whites - plan_whites), 2) << "grey " << v;
    if (v == 0 || v == 255) {
      EXPECT_EQ(by_plan, by_levels) << "grey " << v;
    }
  }
}

TEST(PaletteOrderedTest, BandsAndThreadsGiveTheSameRender) {
  const Surface picture = PhotographCrop(300, 260);
  const Palette palette = Named("pico8");
  const auto shared = std::make_shared<const MixingPlans>(palette, ParamsOf(PaletteMix::kKnoll));
  const auto thresholds =
      std::make_shared<const PatternThresholds>(TiledThresholds(Bayer().matrix()));
  Surface one(picture.width(), picture.height());
  RenderPaletteOrdered(picture, one, MixingPlans(palette, ParamsOf(PaletteMix::kKnoll)),
                       *thresholds, 1);
  // Seven threads meet the empty plans at once.
  Surface seven(picture.width(), picture.height());
  RenderPaletteOrdered(picture, seven, *shared, *thresholds, 7);
  EXPECT_EQ(seven, one);
  // Plans devised for another picture: seven bands devise the rest as they
  // render, each reading plans the others are writing, or one band (left
  // to choose) devises the rows it has left on threads once its rows keep
  // meeting cells without plans. Small palettes tell a devised slot by its
  // mark, larger ones by the cell's ready bit, and palettes of more than
  // 128 entries have no mark.
  const Surface other = PhotographCrop(40, 30);
  for (const std::string_view name : {"pico8", "ega", "websafe"}) {
    const Palette many = Named(name);
    Surface alone(picture.width(), picture.height());
    RenderPaletteOrdered(picture, alone, MixingPlans(many, ParamsOf(PaletteMix::kNearest)),
                         *thresholds, 1);
    for (const int threads : {7, 7, 7, kAutoThreads}) {
      const MixingPlans partly(many, ParamsOf(PaletteMix::kNearest));
      partly.Devise(other.Pixels(), 1);
      Surface together(picture.width(), picture.height());
      RenderPaletteOrdered(picture, together, partly, *thresholds, threads);
      EXPECT_EQ(together, alone) << name << " threads " << threads;
    }
  }
  // Bands of odd sizes, last first, through the band renderer.
  const std::unique_ptr<RowBandRenderer> bands = MakePaletteOrderedBands(shared, thresholds);
  ASSERT_TRUE(bands->AnyOrder());
  Surface banded(picture.width(), picture.height());
  const auto width = static_cast<std::size_t>(picture.width());
  for (int end = picture.height(); end > 0;) {
    const int first = std::max(0, end - 37);
    const std::size_t at = static_cast<std::size_t>(first) * width;
    const std::size_t count = static_cast<std::size_t>(end - first) * width;
    bands->RenderBand(first, end - first, picture.Pixels().subspan(at, count),
                      banded.Pixels().subspan(at, count));
    end = first;
  }
  EXPECT_EQ(banded, one);
}

constexpr DiffusionKernel kKernels[] = {
    DiffusionKernel::kFloydSteinberg, DiffusionKernel::kJarvisJudiceNinke,
    DiffusionKernel::kStucki,         DiffusionKernel::kAtkinson,
    DiffusionKernel::kBurkes,         DiffusionKernel::kSierra,
    DiffusionKernel::kSierraLite,
};

TEST(PaletteDiffusionTest, EveryPixelIsAWrittenColourForEveryKernel) {
  const Surface pictures[] = {PhotographCrop(120, 90), Gradient(64, 48)};
  for (const Palette& palette : {Named("eink-7"), Named("pico8"), MeasuredPanel()}) {
    for (const DiffusionKernel kernel : kKernels) {
      for (const bool serpentine : {false, true}) {
        for (const Surface& picture : pictures) {
          Surface canvas(picture.width(), picture.height());
          RenderPaletteDiffusion(
              picture, canvas, palette,
              {.kernel = kernel,
               .serpentine = serpentine,
               .nearest = serpentine ? PaletteNearest::kOklab : PaletteNearest::kLinearLight});
          EXPECT_EQ(StrayPixels(canvas, palette), 0) << static_cast<int>(kernel);
        }
      }
    }
  }
}

TEST(PaletteDiffusionTest, FlatAreasInsideTheHullKeepTheirLinearMean) {
  // Every kernel but Atkinson's passes the whole error on; the rows and
  // columns near the edges, which lose shares, are left out.
  for (const std::string_view name : {"bw", "eink-bwr", "pico8"}) {
    const Palette palette = Named(name);
    for (std::size_t kernel_index = 0; kernel_index < std::size(kKernels); ++kernel_index) {
      const DiffusionKernel kernel = kKernels[kernel_index];
      if (kernel == DiffusionKernel::kAtkinson) continue;
      // Half the blends for each kernel, the other half for the next.
      const std::vector<ColourWord> blends = BlendsOf(palette);
      for (std::size_t k = kernel_index % 2; k < blends.size(); k += 2) {
        const ColourWord colour = blends[k];
        const Surface flat = Flat(96, colour);
        Surface canvas(96, 96);
        for (const PaletteNearest nearest :
             {PaletteNearest::kLinearLight, PaletteNearest::kOklab}) {
          RenderPaletteDiffusion(flat, canvas, palette,
                                 {.kernel = kernel, .serpentine = true, .nearest = nearest});
          EXPECT_LE(LargestDifference(ShownMean(canvas, palette, 8), LinearOfColour(colour)), 0.01f)
              << name << " kernel " << static_cast<int>(kernel) << " " << HexText(colour);
        }
      }
    }
  }
}

// Diffusion as the header writes it, over a whole frame of sums: the
// reference for the engine's rows of sums that move up as it goes.
template <typename Kernel>
Surface PlainDiffusion(const Surface& source, const Palette& palette, bool serpentine,
                       double strength) {
  const int w = source.width();
  const int h = source.height();
  const auto lin16 = [](int v) { return static_cast<long>(std::lround(65535 * LinearOf(v))); };
  std::vector<std::array<long, 3>> shown;
  std::array<long, 3> low{65535, 65535, 65535}, high{0, 0, 0};
  for (const PaletteEntry& e : palette.entries()) {
    shown.push_back({lin16(RedOf(e.shown)), lin16(GreenOf(e.shown)), lin16(BlueOf(e.shown))});
    for (int c = 0; c < 3; ++c) {
      low[c] = std::min(low[c], shown.back()[c]);
      high[c] = std::max(high[c], shown.back()[c]);
    }
  }
  for (int c = 0; c < 3; ++c) {
    const long span = high[c] - low[c];
    low[c] -= span;
    high[c] += span;
  }
  std::vector<std::array<long, 3>> sums(static_cast<std::size_t>((w + 4) * (h + 3)));
  const auto sum_at = [&](int x, int y) -> std::array<long, 3>& {
    return sums[static_cast<std::size_t>(y * (w + 4) + x + 2)];
  };
  const long d = Kernel::kDivisor;
  Surface out(w, h);
  for (int y = 0; y < h; ++y) {
    const bool back = serpentine && y % 2 == 1;
    const int dir = back ? -1 : 1;
    for (int i = 0; i < w; ++i) {
      const int x = back ? w - 1 - i : i;
      const ColourWord c = source.Pixel(x, y);
      const std::array<long, 3> value{lin16(RedOf(c)), lin16(GreenOf(c)), lin16(BlueOf(c))};
      std::array<long, 3> wanted{};
      for (int ch = 0; ch < 3; ++ch) {
        const long a = sum_at(x, y)[ch];
        const long whole = static_cast<long>(std::floor(static_cast<double>(a + d / 2) / d));
        sum_at(x + dir, y)[ch] += a - whole * d;
        wanted[ch] = std::clamp(value[ch] + whole, low[ch], high[ch]);
      }
      std::size_t best = 0;
      long best_distance = -1;
      for (std::size_t k = 0; k < shown.size(); ++k) {
        long distance = 0;
        for (int ch = 0; ch < 3; ++ch)
          distance += (wanted[ch] - shown[k][ch]) * (wanted[ch] - shown[k][ch]);
        if (best_distance < 0 || distance < best_distance) {
          best_distance = distance;
          best = k;
        }
      }
      out.SetPixel(x, y, palette.written(static_cast<int>(best)));
      std::array<long, 3> error{};
      for (int ch = 0; ch < 3; ++ch) {
        error[ch] = std::lround(strength * static_cast<double>(wanted[ch] - shown[best][ch]));
      }
      for (const detail::Tap& tap : Kernel::kTaps) {
        const int to = x + dir * tap.dx;
        if (to < 0 || to >= w) continue;
        for (int ch = 0; ch < 3; ++ch) sum_at(to, y + tap.dy)[ch] += error[ch] * tap.weight;
      }
    }
  }
  return out;
}

TEST(PaletteDiffusionTest, MatchesItsPlainForm) {
  const Surface picture = PhotographCrop(90, 70);
  namespace k = detail::kernels;
  struct Case {
    DiffusionKernel kernel;
    Surface (*plain)(const Surface&, const Palette&, bool, double);
  };
  const Case kCases[] = {
      {DiffusionKernel::kFloydSteinberg, PlainDiffusion<k::FloydSteinberg>},
      {DiffusionKernel::kJarvisJudiceNinke, PlainDiffusion<k::JarvisJudiceNinke>},
      {DiffusionKernel::kStucki, PlainDiffusion<k::Stucki>},
      {DiffusionKernel::kAtkinson, PlainDiffusion<k::Atkinson>},
      {DiffusionKernel::kBurkes, PlainDiffusion<k::Burkes>},
      {DiffusionKernel::kSierra, PlainDiffusion<k::Sierra>},
      {DiffusionKernel::kSierraLite, PlainDiffusion<k::SierraLite>},
  };
  for (const Palette& palette : {Named("pico8"), MeasuredPanel()}) {
    for (const Case& c : kCases) {
      for (const bool serpentine : {false, true}) {
        // Full strength on both palettes, a part of it on the measured one.
        const double strength = palette.size() == 16 ? 1.0 : 0.35;
        Surface canvas(picture.width(), picture.height());
        const PaletteDiffusionParams params{
            .kernel = c.kernel, .serpentine = serpentine, .strength = strength};
        RenderPaletteDiffusion(picture, canvas, palette, params);
        const Surface plain = c.plain(picture, palette, serpentine, strength);
        EXPECT_EQ(canvas, plain) << "kernel " << static_cast<int>(c.kernel) << " serpentine "
                                 << serpentine << " strength " << strength;
        // In bands of 1, 2, 3 .. rows, twice with a rewind between: the same.
        const std::unique_ptr<RowBandRenderer> bands =
            MakePaletteDiffusionBands(picture.width(), palette, params);
        for (int pass = 0; pass < 2; ++pass) {
          Surface banded(picture.width(), picture.height());
          const auto width = static_cast<std::size_t>(picture.width());
          for (int first = 0, rows = 1; first < picture.height(); first += rows, ++rows) {
            rows = std::min(rows, picture.height() - first);
            const std::size_t at = static_cast<std::size_t>(first) * width;
            const std::size_t count = static_cast<std::size_t>(rows) * width;
            bands->RenderBand(first, rows, picture.Pixels().subspan(at, count),
                              banded.Pixels().subspan(at, count));
          }
          EXPECT_EQ(banded, plain) << "kernel " << static_cast<int>(c.kernel) << " pass " << pass;
          bands->Rewind();
        }
      }
    }
  }
}

// Rows on several threads come out as on one: every kernel, both directions and both
// ways of choosing the entry, on thread counts up to more than the rows, on pictures one
// pixel wide or high, narrower than the distance a row keeps behind the one above, and
// wide enough that rows overlap; whole, and on 7 threads streamed in bands of growing
// heights.
TEST(PaletteDiffusionTest, AnyThreadCountGivesTheOneThreadResult) {
  Surface wide(700, 23);
  for (int y = 0; y < wide.height(); ++y) {
    for (int x = 0; x < wide.width(); ++x) {
      wide.SetPixel(x, y, PackColour(x * 255 / 699, (x * 7 + y * 13) % 256, y * 11));
    }
  }
  const Surface sources[] = {PhotographCrop(90, 70), PhotographCrop(1, 37), PhotographCrop(41, 1),
                             PhotographCrop(3, 40),  PhotographCrop(17, 9), wide};
  constexpr DiffusionKernel kKernels[] = {
      DiffusionKernel::kFloydSteinberg, DiffusionKernel::kJarvisJudiceNinke,
      DiffusionKernel::kStucki,         DiffusionKernel::kAtkinson,
      DiffusionKernel::kBurkes,         DiffusionKernel::kSierra,
      DiffusionKernel::kSierraLite,
  };
  constexpr int kThreadCounts[] = {2, 7, 15, kAutoThreads};
  const Palette palette = Named("pico8");
  for (const DiffusionKernel kernel : kKernels) {
    for (const bool serpentine : {false, true}) {
      // The choice of entry is the same code on any thread: one kernel suffices
      // for Oklab; a part of the strength changes the errors every row passes on.
      struct Choice {
        PaletteNearest nearest;
        double strength;
      };
      for (const Choice choice :
           {Choice{PaletteNearest::kLinearLight, 1.0}, Choice{PaletteNearest::kLinearLight, 0.6},
            Choice{PaletteNearest::kOklab, 1.0}}) {
        if (choice.nearest == PaletteNearest::kOklab &&
            kernel != DiffusionKernel::kFloydSteinberg) {
          continue;
        }
        for (const Surface& source : sources) {
          PaletteDiffusionParams params{.kernel = kernel,
                                        .serpentine = serpentine,
                                        .nearest = choice.nearest,
                                        .strength = choice.strength,
                                        .threads = 1};
          Surface one(source.width(), source.height());
          RenderPaletteDiffusion(source, one, palette, params);
          for (const int threads : kThreadCounts) {
            params.threads = threads;
            const std::string what =
                "kernel " + std::to_string(static_cast<int>(kernel)) +
                (serpentine ? " serpentine" : "") + " strength " + std::to_string(choice.strength) +
                " on " + std::to_string(source.width()) + "x" + std::to_string(source.height()) +
                ", threads " + std::to_string(threads);
            Surface many(source.width(), source.height());
            RenderPaletteDiffusion(source, many, palette, params);
            ASSERT_EQ(many, one) << what;
            if (threads != 7) continue;
            const std::unique_ptr<RowBandRenderer> bands =
                MakePaletteDiffusionBands(source.width(), palette, params);
            Surface banded(source.width(), source.height());
            const auto width = static_cast<std::size_t>(source.width());
            for (int first = 0, rows = 1; first < source.height(); first += rows, rows += 3) {
              rows = std::min(rows, source.height() - first);
              const std::size_t at = static_cast<std::size_t>(first) * width;
              const std::size_t count = static_cast<std::size_t>(rows) * width;
              bands->RenderBand(first, rows, source.Pixels().subspan(at, count),
                                banded.Pixels().subspan(at, count));
            }
            ASSERT_EQ(banded, one) << what << " in bands";
          }
        }
      }
    }
  }
}

// The entry whose shown colour is nearest in linear light to the colour
// clamped to the palette's box widened by its size, the lowest on a tie.
ColourWord NearestEntry(const Palette& palette, ColourWord colour) {
  const auto lin16 = [](int v) { return std::lround(65535 * LinearOf(v)); };
  const auto channels = [&](ColourWord c) {
    return std::array<long, 3>{lin16(RedOf(c)), lin16(GreenOf(c)), lin16(BlueOf(c))};
  };
  std::array<long, 3> low{65535, 65535, 65535}, high{0, 0, 0};
  for (const PaletteEntry& e : palette.entries()) {
    const std::array<long, 3> shown = channels(e.shown);
    for (std::size_t c = 0; c < 3; ++c) {
      low[c] = std::min(low[c], shown[c]);
      high[c] = std::max(high[c], shown[c]);
    }
  }
  std::array<long, 3> wanted = channels(colour);
  for (std::size_t c = 0; c < 3; ++c) {
    const long span = high[c] - low[c];
    wanted[c] = std::clamp(wanted[c], low[c] - span, high[c] + span);
  }
  long best_distance = LONG_MAX;
  ColourWord best = 0;
  for (const PaletteEntry& e : palette.entries()) {
    const std::array<long, 3> shown = channels(e.shown);
    long distance = 0;
    for (std::size_t c = 0; c < 3; ++c) distance += (wanted[c] - shown[c]) * (wanted[c] - shown[c]);
    if (distance < best_distance) {
      best_distance = distance;
      best = e.written;
    }
  }
  return best;
}

int PixelsThatDiffer(const Surface& a, const Surface& b) {
  int differ = 0;
  for (std::size_t i = 0; i < a.pixel_count(); ++i) differ += a.Pixels()[i] != b.Pixels()[i];
  return differ;
}

// Strength 1 is the diffusion without a strength; 0 passes no error on, so
// every pixel is its nearest entry, the same wherever it stands; a part lies
// between, nearer the undithered mapping than the whole diffusion.
TEST(PaletteDiffusionTest, StrengthRunsFromTheNearestEntryToTheWholeDiffusion) {
  const Surface picture = PhotographCrop(80, 60);
  Surface mirrored(picture.width(), picture.height());
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x)
      mirrored.SetPixel(picture.width() - 1 - x, y, picture.Pixel(x, y));
  }
  const auto render = [](const Surface& source, const Palette& palette,
                         PaletteDiffusionParams params) {
    Surface canvas(source.width(), source.height());
    RenderPaletteDiffusion(source, canvas, palette, params);
    return canvas;
  };
  const std::pair<const char*, Palette> kPalettes[] = {
      {"pico8", Named("pico8")}, {"gameboy", Named("gameboy")}, {"measured", MeasuredPanel()}};
  for (const auto& [name, palette] : kPalettes) {
    for (const DiffusionKernel kernel :
         {DiffusionKernel::kFloydSteinberg, DiffusionKernel::kAtkinson, DiffusionKernel::kStucki}) {
      for (const PaletteNearest nearest : {PaletteNearest::kLinearLight, PaletteNearest::kOklab}) {
        const std::string what = std::string(name) + " kernel " +
                                 std::to_string(static_cast<int>(kernel)) + " nearest " +
                                 std::to_string(static_cast<int>(nearest));
        PaletteDiffusionParams params{.kernel = kernel, .serpentine = true, .nearest = nearest};
        const Surface today = render(picture, palette, params);
        params.strength = 1.0;
        EXPECT_EQ(render(picture, palette, params), today) << what;

        params.strength = 0.0;
        const Surface none = render(picture, palette, params);
        const Surface none_mirrored = render(mirrored, palette, params);
        for (int y = 0; y < picture.height(); ++y) {
          for (int x = 0; x < picture.width(); ++x) {
            ASSERT_EQ(none.Pixel(x, y), none_mirrored.Pixel(picture.width() - 1 - x, y))
                << what << " at " << x << "," << y;
            if (nearest == PaletteNearest::kLinearLight) {
              ASSERT_EQ(none.Pixel(x, y), NearestEntry(palette, picture.Pixel(x, y)))
                  << what << " at " << x << "," << y;
            }
          }
        }

        params.strength = 0.5;
        const Surface half = render(picture, palette, params);
        EXPECT_EQ(StrayPixels(half, palette), 0) << what;
        const int half_moved = PixelsThatDiffer(half, none);
        EXPECT_GT(half_moved, 0) << what;
        EXPECT_LT(half_moved, PixelsThatDiffer(today, none)) << what;
        EXPECT_NE(half, today) << what;
      }
    }
  }
}

TEST(PaletteDiffusionTest, ColoursOutsideTheHullDoNotCarryErrorsAway) {
  // Pure blue lies outside black, white and red: clamped to the palette's
  // box, the error of a blue area stays bounded, so the red area beside it
  // comes out red, not dragged by a growing debt.
  Surface picture(64, 64);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x)
      picture.SetPixel(x, y, x < 48 ? PackColour(0, 0, 255) : PackColour(255, 0, 0));
  }
  Surface canvas(64, 64);
  RenderPaletteDiffusion(picture, canvas, Named("eink-bwr"), {});
  int red = 0;
  for (int y = 0; y < 64; ++y) {
    for (int x = 52; x < 64; ++x) red += canvas.Pixel(x, y) == PackColour(255, 0, 0);
  }
  EXPECT_EQ(red, 12 * 64);
}

}  // namespace
}  // namespace tramelle
