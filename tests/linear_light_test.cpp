// Deciding in linear light: the position's definition, every kernel against
// the plain channel tables, and flat areas that keep their brightness.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/dispatch.h"
#include "dither/internal/row_decider.h"
#include "dither/tiled.h"
#include "matrix/quantizer.h"
#include "program_fixture.h"
#include "surface/grey.h"

namespace tramelle {
namespace {

using detail::InstructionSet;

// The sRGB transfer function, extended as the engines extend it, in long
// double.
long double Lin(int x) {
  if (x < 0) return -Lin(-x);
  const long double c = x / 255.0L;
  return c <= 0.04045L ? c / 12.92L : std::pow((c + 0.055L) / 1.055L, 2.4L);
}

// P is the largest whole number below 255 * p, for every count and value.
TEST(LinearPositionTest, IsTheLastThresholdBelowTheLinearPosition) {
  for (int n = kMinLevelCount; n <= kMaxLevelCount; ++n) {
    const ChannelStepsResult steps = ChannelSteps(n);
    for (int v = 0; v < 256; ++v) {
      const ChannelBoundsResult b = ChannelBounds(v, steps.input_step, steps.output_step);
      const int p_byte = LinearPosition(v, b.lower, b.upper);
      if (v == b.upper) {
        ASSERT_EQ(p_byte, 255) << n << " " << v;
        continue;
      }
      if (v <= b.lower) {
        ASSERT_EQ(p_byte, -1) << n << " " << v;
        continue;
      }
      const long double scaled = 255 * (Lin(v) - Lin(b.lower)) / (Lin(b.upper) - Lin(b.lower));
      ASSERT_LT(p_byte, scaled + 1e-5L) << "n " << n << ", v " << v;
      ASSERT_GE(p_byte + 1, scaled - 1e-5L)
          << "n " << n << ", v " << v << " in " << b.lower << ".." << b.upper;
    }
  }
}

class LinearKernelTest : public ::testing::TestWithParam<InstructionSet> {
 protected:
  void SetUp() override {
    if (!detail::IsAvailable(GetParam())) GTEST_SKIP() << "this processor lacks the kernel";
  }
};

INSTANTIATE_TEST_SUITE_P(Kernels, LinearKernelTest,
                         ::testing::Values(InstructionSet::kPortable, InstructionSet::kAvx2,
                                           InstructionSet::kAvx512Vbmi));

ColourWord PlainDecide(const ColourTables& tables, ColourWord c, int t) {
  return PackColour(tables.red.Decide(RedOf(c), t), tables.green.Decide(GreenOf(c), t),
                    tables.blue.Decide(BlueOf(c), t));
}

// Every count, channel value and threshold through each of the decider's
// forms, against the channel tables in linear light.
TEST_P(LinearKernelTest, EveryFormMatchesTheChannelTables) {
  std::vector<ColourWord> values(256);
  for (int v = 0; v < 256; ++v) {
    values[static_cast<std::size_t>(v)] = PackColour(v, 255 - v, (v * 97 + 13) & 0xFF);
  }
  std::vector<ColourWord> out(256);
  std::vector<ColourWord> expected(256);
  for (int n = kMinLevelCount; n <= kMaxLevelCount; ++n) {
    const ChannelCounts counts{n, 2 + (n + 83) % 255, n};
    const detail::RowDecider decider(counts, Light::kLinear, GetParam());
    const ColourTables tables = MakeColourTables(counts, Light::kLinear);
    std::vector<std::uint32_t> cut_words(256);
    for (int t = 0; t < 256; ++t) cut_words[static_cast<std::size_t>(t)] = decider.CutWord(t);
    for (int t = 0; t < 256; ++t) {
      for (int v = 0; v < 256; ++v) {
        expected[static_cast<std::size_t>(v)] =
            PlainDecide(tables, values[static_cast<std::size_t>(v)], t);
      }
      const std::vector<std::uint8_t> thresholds(256, static_cast<std::uint8_t>(t));
      decider.DecideByThresholds(values, thresholds, out);
      ASSERT_EQ(out, expected) << "thresholds, n " << n << ", T " << t;
      const std::vector<std::uint32_t> cuts(256, decider.CutWord(t));
      decider.DecideByCuts(values, cuts, out);
      ASSERT_EQ(out, expected) << "cuts, n " << n << ", T " << t;
      const std::vector<std::uint16_t> index(256, static_cast<std::uint16_t>(t));
      decider.DecideByCutIndex(values, index, cut_words, out);
      ASSERT_EQ(out, expected) << "cut index, n " << n << ", T " << t;
    }
  }
}

TEST_P(LinearKernelTest, TiledRowsInColourAndGreyMatchTheChannelTables) {
  Surface picture(256, 256);
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) picture.SetPixel(x, y, PackColour(x, (x + 7 * y) & 0xFF, y));
  }
  Matrix64 thresholds{};
  for (int i = 0; i < kMatrixEdge; ++i) {
    for (int j = 0; j < kMatrixEdge; ++j) thresholds[CellIndex(i, j)] = (i * 4 + j * 9) % 256;
  }
  for (const ChannelCounts counts :
       {ChannelCounts{2, 2, 2}, ChannelCounts{3, 8, 86}, ChannelCounts{256, 4, 129}}) {
    for (const GreyOption grey : {GreyOption{}, GreyOption{true, 0}, GreyOption{true, 1}}) {
      Surface canvas(256, 256);
      detail::RenderTiledWith(
          GetParam(), picture, canvas, counts,
          {.matrix = {thresholds, 64, 64}, .grey = grey, .light = Light::kLinear, .threads = 1});
      const ColourTables tables = MakeColourTables(counts, Light::kLinear);
      for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
          ColourWord c = picture.Pixel(x, y);
          if (grey.enabled) c = GreyColour(GreyLevel(c, grey.green_emphasis));
          const ColourWord plain = PlainDecide(tables, c, thresholds[CellIndex(x % 64, y % 64)]);
          ASSERT_EQ(canvas.Pixel(x, y), plain)
              << counts.red << " " << grey.enabled << " at " << x << "," << y;
        }
      }
    }
  }
}

// ---- flat areas through the commands ----

class LinearLightTest : public testing::ProgramTest {
 protected:
  // The mean linear brightness of the canvas's red channel, 0..1.
  double CanvasBrightness() const {
    double sum = 0;
    for (ColourWord c : program.CanvasSurface.Pixels()) sum += static_cast<double>(Lin(RedOf(c)));
    return sum / static_cast<double>(program.CanvasSurface.pixel_count());
  }
  double FlatError(int command, int grey, bool linear) {
    UseFlatPicture(GreyColour(grey), 128, 128);
    program.LinearLight = linear;
    EXPECT_TRUE(Press(command).ok()) << command;
    return std::abs(CanvasBrightness() - static_cast<double>(Lin(grey)));
  }
};

// One level is 1/255 of the linear scale; a 64x64 matrix adds at most the
// weight of one of its cells, 1/4096. The matrices' thresholds spread evenly
// over 0..254, so a flat grey lands within that of its brightness at every
// value, at two levels and at four.
TEST_F(LinearLightTest, FlatAreasKeepTheirBrightnessWithFineMatrices) {
  constexpr double kOneLevel = 1.0 / 255 + 1.0 / 4096;
  SetSize(u"64");
  for (const char16_t* levels : {u"2", u"4"}) {
    SetLevels(levels, levels, levels);
    for (int command : {int{kBlueNoise64Command}, int{kOrderedDitherCommand}}) {
      for (int g = 0; g < 256; g += 3) {
        const double error = FlatError(command, g, true);
        ASSERT_LT(error, kOneLevel)
            << "command " << command << ", grey " << g << ", levels " << (levels[0] == u'2' ? 2 : 4)
            << ": off by " << error * 255 << " levels";
      }
    }
  }
}

// Whatever its thresholds, every threshold method at two levels comes closer
// to a flat grey's brightness in linear light than on the sRGB values.
TEST_F(LinearLightTest, EveryThresholdMethodComesCloserInLinearLight) {
  constexpr int kNotRenderers[] = {kShowSourceCommand, kGreyPictureCommand, kThresholdViewCommand,
                                   kIndexViewCommand, kSupercellViewCommand};
  testing::LoadSmallCustomMatrix(program);
  SetSize(u"8");
  for (const CommandRow& row : CommandTable()) {
    if (std::ranges::find(kNotRenderers, row.id) != std::end(kNotRenderers)) continue;
    for (int g : {64, 128, 192}) {
      const double srgb = FlatError(row.id, g, false);
      const double linear = FlatError(row.id, g, true);
      EXPECT_LT(linear, srgb) << row.cli_name << " at grey " << g;
    }
  }
}

}  // namespace
}  // namespace tramelle
