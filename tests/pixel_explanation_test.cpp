// Why a pixel is what it is, checked against the engines: the explained
// threshold and levels must decide every canvas pixel the way the engine did.
#include "app/pixel_explanation.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/command_table.h"
#include "app/commands.h"
#include "app/control_ids.h"
#include "dither/error_diffusion.h"
#include "dither/modified_random.h"
#include "dither/white_noise.h"
#include "matrix/random_source.h"
#include "program_fixture.h"
#include "surface/grey.h"

namespace tramelle {
namespace {

// Odd sizes, so that tiles are cut at both edges, and every channel running
// through its whole range.
Surface Gradient(int width = 23, int height = 17) {
  Surface picture(width, height);
  // Blue needs no second wrap: `%` binds tighter than the minus, so 13 * x * y is reduced to
  // 0..255 first and then taken from 255. At x=4, y=5 it is 255 - 260 % 256 = 251.
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      picture.SetPixel(
          x, y,
          PackColour((11 * x + 3 * y) % 256, (7 * y * y + x) % 256, (255 - 13 * x * y % 256)));
  }
  return picture;
}

class Explain : public testing::ProgramTest {
 protected:
  void SetUp() override {
    program.ReplacePicture(Gradient());
    SetLevels(u"3", u"8", u"5");  // 8 levels reach 288, kept as 32
    SetSize(u"4");
    // A 3x2 matrix of ranks for the custom method.
    const std::string matrix =
        (std::filesystem::temp_directory_path() / ("tramelle-explain-" + std::to_string(getpid())))
            .string();
    // The stream is a temporary, destroyed at the end of this statement, so the ranks are flushed
    // and the file closed before the loader opens it. The process id in the name keeps test
    // processes running side by side from overwriting each other's file.
    std::ofstream(matrix) << "0 4 2\n3 1 5\n";
    ASSERT_TRUE(LoadCustomMatrix(program, matrix).ok());
    std::filesystem::remove(matrix);
  }
};

// Widens byte by byte, which is right only because std::to_string of an int yields nothing but
// ASCII digits and a minus sign.
std::u16string ToU16(int n) {
  const std::string text = std::to_string(n);
  return std::u16string(text.begin(), text.end());
}

// Replays the engine's choice between two levels. The mask matters because bounds are kept
// unwrapped while the canvas holds bytes: an upper level of 288 becomes 288 - 256 = 32, as the
// canvas shows it. Note the argument order, upper before lower.
int Decide(int value, ChannelBoundsResult bounds, int threshold) {
  return QuantizeChannel(value, bounds.upper, bounds.lower, threshold) & 0xFF;
}

// Runs each threshold method in the command table over the whole picture and decides each pixel
// again from its explanation alone. A method added to the table with decides_by_threshold set is
// covered without a change here.
TEST_F(Explain, ThresholdAndLevelsDecideEveryPixelOfEveryMethod) {
  for (const CommandRow& command : CommandTable()) {
    const int id = command.id;
    if (command.kind != CommandKind::kMethod || !command.decides_by_threshold) continue;
    SCOPED_TRACE(command.cli_name);
    // The press must come first: it renders the canvas and sets the method that ExplainPixel then
    // reports.
    ASSERT_TRUE(Press(id).ok());
    const Surface& source = program.SourceSurface;
    for (int y = 0; y < source.height(); ++y) {
      for (int x = 0; x < source.width(); ++x) {
        const auto e = ExplainPixel(program, x, y);
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(e->method, command.cli_name);
        // Asserted rather than expected, since the threshold is dereferenced below.
        ASSERT_TRUE(e->threshold.has_value()) << x << "," << y;
        // The monochrome method compares one grey value in all three channels, though each channel
        // still has its own bounds. The other methods compare each channel's own value.
        const bool grey = id == kMonochromeDitherCommand;
        const int g = GreyLevel(e->source, program.GreenEmphasis);
        const ColourWord want = program.CanvasSurface.Pixel(x, y);
        ASSERT_EQ(Decide(grey ? g : RedOf(e->source), e->bounds[0], *e->threshold), RedOf(want))
            << x << "," << y;
        ASSERT_EQ(Decide(grey ? g : GreenOf(e->source), e->bounds[1], *e->threshold), GreenOf(want))
            << x << "," << y;
        ASSERT_EQ(Decide(grey ? g : BlueOf(e->source), e->bounds[2], *e->threshold), BlueOf(want))
            << x << "," << y;
      }
    }
  }
}

// Flipping the explained threshold to the far side of a pixel's position must
// change the decision somewhere, or the check above would hold for any
// threshold.
TEST_F(Explain, AWrongThresholdWouldBeCaught) {
  ASSERT_TRUE(Press(kOrderedDitherCommand).ok());
  // Counts rather than asserting per pixel, because a position that lies on the same side of both
  // the threshold and its mirror image decides alike either way. One pixel that differs is enough.
  int caught = 0;
  for (int x = 0; x < 8; ++x) {
    const auto e = ExplainPixel(program, x, 0);
    const int red = RedOf(e->source);
    // The mirrored threshold, 255 - t, turns 28 into 227, so a red position between the two
    // changes sides.
    if (Decide(red, e->bounds[0], 255 - *e->threshold) != RedOf(program.CanvasSurface.Pixel(x, 0)))
      ++caught;
  }
  EXPECT_GT(caught, 0);
}

// WhiteNoiseThresholdAt takes no random source, so it has to reproduce the stream seeded with 7
// from the coordinates and the width alone.
TEST(WhiteNoiseThresholdAt, IsTheDrawOfThePixelInRasterOrder) {
  RandomSource random;
  random.Seed(7);
  constexpr int kWidth = 37;
  // Pixel k in raster order must match draw k, so the source is advanced exactly once per step.
  // With a width of 37, k=40 is pixel (3, 1).
  for (int k = 0; k < kWidth * 29; ++k) {
    ASSERT_EQ(WhiteNoiseThresholdAt(k % kWidth, k / kWidth, kWidth),
              WhiteNoiseThreshold(random.Next()))
        << k;
  }
}

// Lists the states in which a pixel has no threshold to report: nothing rendered, a plain copy or
// grey picture, a canvas cleared or replaced, and error diffusion. Source and canvas colours must
// still be given in each.
TEST_F(Explain, NoThresholdWhereNoneDecided) {
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas can capture nothing. An ASSERT that fails inside
    // one leaves only that lambda; the expectations after the call still run.
    void (*act)(Program&);
    const char* method;
  };
  const Case cases[] = {
      {"start", [](Program&) {}, "none"},
      {"source", [](Program& p) { ASSERT_TRUE(OnCommand(p, kShowSourceCommand, 0).ok()); },
       "source"},
      {"grey", [](Program& p) { ASSERT_TRUE(OnCommand(p, kGreyPictureCommand, 0).ok()); }, "grey"},
      {"right click",
       [](Program& p) {
         // Renders with a threshold method first, so that the clearing has something to forget.
         ASSERT_TRUE(OnCommand(p, kOrderedDitherCommand, 0).ok());
         ClearCanvas(p);
       },
       "none"},
      {"new picture",
       [](Program& p) {
         ASSERT_TRUE(OnCommand(p, kOrderedDitherCommand, 0).ok());
         // The smaller picture must still contain pixel (3, 2), which is explained for each case
         // below.
         p.ReplacePicture(Gradient(5, 4));
       },
       "none"},
      // Error diffusion decides by the errors passed on, not by a threshold.
      {"error diffusion",
       [](Program& p) { ASSERT_TRUE(OnCommand(p, kFloydSteinbergCommand, 0).ok()); },
       "floyd-steinberg"},
      // A view leaves the canvas, and so its explanation, as it was.
      {"view after source",
       [](Program& p) {
         ASSERT_TRUE(OnCommand(p, kShowSourceCommand, 0).ok());
         ASSERT_TRUE(OnCommand(p, kThresholdViewCommand, 0).ok());
       },
       "source"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new program per case, so that no method or canvas is left over from the case before.
    Program fresh(panel, Gradient());
    c.act(fresh);
    const auto e = ExplainPixel(fresh, 3, 2);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->method, c.method);
    EXPECT_FALSE(e->threshold.has_value());
    EXPECT_EQ(e->canvas, fresh.CanvasSurface.Pixel(3, 2));
    EXPECT_EQ(e->source, fresh.SourceSurface.Pixel(3, 2));
  }
}

TEST_F(Explain, RefusedCommandKeepsTheLastMethod) {
  ASSERT_TRUE(Press(kDiagonalTile5Command).ok());
  // These counts make the next press fail. The canvas then still holds the tile5 result, and the
  // explanation must go on naming the method that drew it rather than the one refused.
  SetLevels(u"1", u"2", u"2");
  ASSERT_FALSE(Press(kCombiScreenCommand).ok());
  EXPECT_EQ(ExplainPixel(program, 0, 0)->method, "tile5");
}

TEST_F(Explain, NothingOutsideThePicture) {
  // The picture is 23 by 17, so (22, 16) is its last pixel and the only one listed that has an
  // explanation. The others step just past each of the four edges. The first element spells out
  // std::pair so that the type of the list can be deduced.
  for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {23, 0}, {0, 17}, {22, 16}}) {
    EXPECT_EQ(ExplainPixel(program, x, y).has_value(), x == 22 && y == 16) << x << "," << y;
  }
}

// Fills the struct by hand to pin down the text format alone. The values need not fit one another:
// green 128 lies outside its bounds 72..108 and is printed all the same.
TEST(ExplanationLine, SignedLevelsAndNone) {
  PixelExplanation e;
  e.x = 3;
  e.y = 12;
  e.source = PackColour(0, 128, 255);
  e.canvas = PackColour(0, 255, 32);
  e.method = "tile8";
  e.threshold = 28;
  // Each pair is lower, then upper. Levels outside a byte are printed as they are, -127 and 288,
  // not wrapped as on the canvas.
  e.bounds = {{{-127, 0}, {72, 108}, {255, 288}}};
  e.position = {0, 157, -1};
  EXPECT_EQ(ExplanationLine(e),
            "x=3 y=12 source=0,128,255 canvas=0,255,32 method=tile8 threshold=28 red=-127..0 "
            "green=72..108 blue=255..288 position=0,157,-1");
  e.method = "none";
  // Bounds and position keep their values here, yet the line must print none for them: without a
  // threshold they decided nothing.
  e.threshold.reset();
  EXPECT_EQ(ExplanationLine(e),
            "x=3 y=12 source=0,128,255 canvas=0,255,32 method=none threshold=none red=none "
            "green=none blue=none position=none");
  // A diffusion step adds its fields to the end of the line and leaves the earlier part as it was.
  // Level, sum and shares are not set because the line does not print them.
  DiffusionStep d;
  d.top = 4095;
  d.inflow = {-12, 0, 300};
  d.wanted = {0, 128, 4095};
  d.around = {{{0, 0}, {0, 890}, {3000, 4095}}};
  d.error = {0, 128, 0};
  e.diffusion = d;
  e.method = "atkinson";
  EXPECT_EQ(ExplanationLine(e),
            "x=3 y=12 source=0,128,255 canvas=0,255,32 method=atkinson threshold=none red=none "
            "green=none blue=none position=none scale=4095 inflow=-12,0,300 wanted=0,128,4095 "
            "around=0..0,0..890,3000..4095 error=0,128,0");
}

// The upper level is taken exactly where the position is at least the
// threshold, for every threshold method, in both lights, at every level count.
TEST_F(Explain, PositionDecidesAtEveryLevelCountInBothLights) {
  struct LightCase {
    const char* what;
    bool linear;
  };
  constexpr LightCase kLights[] = {{"srgb", false}, {"linear", true}};
  for (const LightCase& light : kLights) {
    program.LinearLight = light.linear;
    // Covers the counts 2 to 256. The second channel runs downwards as 258 - n, and the third
    // steps by 37 modulo 255; as 37 and 255 share no factor, it too meets each count once. For n=2
    // the three counts are 2, 256 and 76.
    for (int n = 2; n <= 256; ++n) {
      // Each channel its own count, so that every count is seen on every channel.
      const int counts[3] = {n, 258 - n, 2 + (n * 37) % 255};
      SetLevels(std::u16string(u"") + ToU16(counts[0]), ToU16(counts[1]), ToU16(counts[2]));
      for (const CommandRow& command : CommandTable()) {
        if (command.kind != CommandKind::kMethod || !command.decides_by_threshold) continue;
        // After a refusal the canvas and its explanation still belong to an earlier method, so
        // checking them under this command's name would prove nothing.
        if (!Press(command.id).ok()) continue;  // a count the method refuses
        for (int y = 0; y < program.SourceSurface.height(); ++y) {
          for (int x = 0; x < program.SourceSurface.width(); ++x) {
            const auto e = ExplainPixel(program, x, y);
            ASSERT_TRUE(e->threshold.has_value());
            const ColourWord canvas = program.CanvasSurface.Pixel(x, y);
            for (int c = 0; c < 3; ++c) {
              const auto k = static_cast<std::size_t>(c);
              // Decides from the position alone, without QuantizeChannel, so it checks the
              // position independently of Decide. Equality takes the upper level: position 150
              // against threshold 150 goes up, against 151 it goes down.
              const int level =
                  e->position[k] >= *e->threshold ? e->bounds[k].upper : e->bounds[k].lower;
              ASSERT_EQ(level & 0xFF, static_cast<int>((canvas >> (8 * c)) & 0xFF))
                  << light.what << " n=" << n << " " << command.cli_name << " (" << x << "," << y
                  << ") channel " << c;
              // The position may be -1, which is below any threshold from 0 up and so always means
              // the lower level.
              ASSERT_GE(e->position[k], -1);
              ASSERT_LE(e->position[k], 255);
            }
          }
        }
      }
    }
  }
}

// The example a learner meets first: 4 levels, red 50 between 0 and 85.
TEST_F(Explain, SentenceNamesThePositionBetweenTheLevels) {
  // One flat colour makes the position the same in each pixel, so only the threshold depends on
  // where the pixel lies.
  Surface flat(8, 8);
  flat.Fill(PackColour(50, 35, 103));
  program.ReplacePicture(flat);
  SetLevels(u"4", u"4", u"4");
  SetSize(u"8");
  ASSERT_TRUE(Press(kOrderedDitherCommand).ok());
  const auto e = ExplainPixel(program, 1, 6);
  ASSERT_TRUE(e.has_value());
  // Four levels lie 85 apart, so red 50 is 50/85 of the way from 0 to 85, and 50 * 255 / 85 = 150.
  EXPECT_EQ(e->position[0], 150);
  // Threshold and resulting red are read from the explanation, so the expected sentence holds
  // whichever way this pixel was decided. The comparison sign is worked out here to match.
  const std::string t = std::to_string(*e->threshold);
  const std::string red = std::to_string(RedOf(e->canvas));
  EXPECT_NE(ExplanationSentence(*e).find("ordered: red 50 lies at 150/255 between 0 and 85; "
                                         "threshold " +
                                         t + "; 150 " + (150 >= *e->threshold ? "≥ " : "< ") + t +
                                         ", so " + red),
            std::string::npos)
      << ExplanationSentence(*e);
  EXPECT_NE(ExplanationLine(*e).find(" position=150,"), std::string::npos);
}

// Error diffusion written out plainly with the published weights: whole
// planes of sums, what rounding leaves going on to the next pixel of the row.
struct PlainDiffusionKernel {
  int id;
  // Usually the sum of the weights, so that the whole error is passed on. Atkinson's weights add
  // up to 6 against a divisor of 8, so a quarter of the error is dropped.
  int divisor;
  // dx counts in the direction of work and is mirrored on rows worked from right to left. A tap
  // must point at a pixel not yet visited: ahead in the same row, or in a row below.
  std::vector<std::array<int, 3>> taps;  // dx, dy, weight
};

// clang-format off
const std::vector<PlainDiffusionKernel>& PlainDiffusionKernels() {
  // Built once and returned by reference. The order matters, since the cache test picks kernels by
  // index.
  static const std::vector<PlainDiffusionKernel> kernels = {
      {kFloydSteinbergCommand, 16, {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}}},
      {kJarvisJudiceNinkeCommand, 48,
       {{1, 0, 7}, {2, 0, 5}, {-2, 1, 3}, {-1, 1, 5}, {0, 1, 7}, {1, 1, 5}, {2, 1, 3},
        {-2, 2, 1}, {-1, 2, 3}, {0, 2, 5}, {1, 2, 3}, {2, 2, 1}}},
      {kStuckiCommand, 42,
       {{1, 0, 8}, {2, 0, 4}, {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2},
        {-2, 2, 1}, {-1, 2, 2}, {0, 2, 4}, {1, 2, 2}, {2, 2, 1}}},
      {kAtkinsonCommand, 8, {{1, 0, 1}, {2, 0, 1}, {-1, 1, 1}, {0, 1, 1}, {1, 1, 1}, {0, 2, 1}}},
      {kBurkesCommand, 32,
       {{1, 0, 8}, {2, 0, 4}, {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2}}},
      {kSierraCommand, 32,
       {{1, 0, 5}, {2, 0, 3}, {-2, 1, 2}, {-1, 1, 4}, {0, 1, 5}, {1, 1, 4}, {2, 1, 2},
        {-1, 2, 2}, {0, 2, 3}, {1, 2, 2}}},
      {kSierraLiteCommand, 4, {{1, 0, 2}, {-1, 1, 1}, {0, 1, 1}}},
  };
  return kernels;
}
// clang-format on

int PlainLinear(int v) {
  // The sRGB decoding curve, scaled from 0..255 to 0..4095 and rounded to the nearest integer. 10
  // falls on the straight part and gives 12; 255 gives 4095.
  const double c = v / 255.0;
  return static_cast<int>(
      std::lround(4095 * (c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4))));
}

// One channel's plane of what each pixel wanted, took and passed on.
struct PlainPlanes {
  // All indexed by y * width + x. Inflow, wanted and error are on the working scale, 0..255 or
  // linear 0..4095, while level stays a canvas value in 0..255.
  std::vector<int> inflow, wanted, level, error;
};

// Works out one channel of one picture from scratch, as the reference for the explained steps. It
// keeps each pixel's incoming sum undivided, in units of 1/divisor, and divides only when the
// pixel is reached, so no share is rounded on its own.
PlainPlanes PlainDiffusion(const Surface& source, int channel, int count,
                           const PlainDiffusionKernel& k, bool serpentine, bool linear) {
  const auto scaled = [linear](int v) { return linear ? PlainLinear(v) : v; };
  const int top = linear ? 4095 : 255;
  // The levels: every QuantizeChannel result within 0..255.
  std::vector<int> levels;
  // Bounds may lie outside a byte, such as the 288 that 8 levels reach. Those are left out here,
  // so diffusion picks only levels the canvas can hold without wrapping.
  const ChannelStepsResult steps = ChannelSteps(count);
  for (int v = 0; v < 256; ++v) {
    const ChannelBoundsResult b = ChannelBounds(v, steps.input_step, steps.output_step);
    for (int l : {b.lower, b.upper})
      if (l >= 0 && l <= 255 && std::find(levels.begin(), levels.end(), l) == levels.end())
        levels.push_back(l);
  }
  const int w = source.width();
  const int h = source.height();
  const auto at = [w](int x, int y) { return static_cast<std::size_t>(y * w + x); };
  std::vector<long long> sums(static_cast<std::size_t>(w * h));
  PlainPlanes p{std::vector<int>(sums.size()), std::vector<int>(sums.size()),
                std::vector<int>(sums.size()), std::vector<int>(sums.size())};
  for (int y = 0; y < h; ++y) {
    // In serpentine work the odd rows run from right to left.
    const int dir = serpentine && y % 2 == 1 ? -1 : 1;
    for (int i = 0; i < w; ++i) {
      const int x = dir > 0 ? i : w - 1 - i;
      const long long a = sums[at(x, y)];
      // Rounds to the nearest integer with halves going up, for negative sums too, where integer
      // division would cut towards zero. With divisor 16 and a sum of -25, floor(-17 / 16) = -2,
      // and -25 + 32 = 7 is left over.
      const long long inflow =
          static_cast<long long>(std::floor((a + k.divisor / 2) / static_cast<double>(k.divisor)));
      const int v = scaled(static_cast<int>((source.Pixel(x, y) >> (8 * channel)) & 0xFF));
      // Clamped before the error is taken, so whatever goes past either end of the scale is lost
      // rather than passed on.
      const int wanted = static_cast<int>(std::clamp<long long>(v + inflow, 0, top));
      int best = -1;
      // Takes the level nearest on the working scale, the lower one on a tie: 90 between 72 and
      // 108 becomes 72. The tie rule makes the order in which the levels were collected
      // irrelevant.
      for (int l : levels) {
        const int d = std::abs(scaled(l) - wanted);
        if (best < 0 || d < std::abs(scaled(best) - wanted) ||
            (d == std::abs(scaled(best) - wanted) && l < best))
          best = l;
      }
      const int error = wanted - scaled(best);
      p.inflow[at(x, y)] = static_cast<int>(inflow);
      p.wanted[at(x, y)] = wanted;
      p.level[at(x, y)] = best;
      p.error[at(x, y)] = error;
      // The remainder of the rounding moves on undivided to the next pixel in the direction of
      // work, and is dropped at the end of the row.
      if (x + dir >= 0 && x + dir < w) sums[at(x + dir, y)] += a - inflow * k.divisor;
      for (const auto& [dx, dy, weight] : k.taps) {
        // Shares that fall outside the picture are dropped, not spread over the remaining
        // neighbours.
        const int nx = x + dir * dx;
        if (nx >= 0 && nx < w && y + dy < h) sums[at(nx, y + dy)] += 1LL * error * weight;
      }
    }
  }
  return p;
}

// Every pixel's explained step against the plain form, for every kernel,
// both directions of work and both lights; and the shares that flowed in add
// up to the sum the pixel read.
TEST_F(Explain, ErrorDiffusionStepsMatchThePlainForm) {
  // These counts must agree with the ones handed to PlainDiffusion further down.
  SetLevels(u"3", u"8", u"2");
  struct Case {
    bool serpentine;
    bool linear;
  };
  constexpr Case kCases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  const Surface& source = program.SourceSurface;
  for (const PlainDiffusionKernel& k : PlainDiffusionKernels()) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(::testing::Message()
                   << k.id << (c.serpentine ? " serpentine" : "") << (c.linear ? " linear" : ""));
      // Both settings are read by the press, so they have to be in place before it.
      program.Serpentine = c.serpentine;
      program.LinearLight = c.linear;
      ASSERT_TRUE(Press(k.id).ok());
      // Toggled after the press: the canvas, and so its explanation, stays.
      program.LinearLight = !c.linear;
      const int counts[3] = {3, 8, 2};
      std::array<PlainPlanes, 3> plain;
      for (int ch = 0; ch < 3; ++ch)
        plain[static_cast<std::size_t>(ch)] =
            PlainDiffusion(source, ch, counts[ch], k, c.serpentine, c.linear);
      ExplanationCache cache;
      for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x) {
          // The first pixel as the command line explains it, without a cache.
          const auto e =
              x + y == 0 ? ExplainPixel(program, x, y) : ExplainPixel(program, x, y, cache);
          ASSERT_TRUE(e->diffusion.has_value());
          EXPECT_FALSE(e->threshold.has_value());
          const DiffusionStep& d = *e->diffusion;
          const auto i = static_cast<std::size_t>(y * source.width() + x);
          for (std::size_t ch = 0; ch < 3; ++ch) {
            ASSERT_EQ(d.inflow[ch], plain[ch].inflow[i]) << x << "," << y << " channel " << ch;
            ASSERT_EQ(d.wanted[ch], plain[ch].wanted[i]) << x << "," << y;
            ASSERT_EQ(d.level[ch], plain[ch].level[i]) << x << "," << y;
            ASSERT_EQ(d.error[ch], plain[ch].error[i]) << x << "," << y;
            // No mask on the level here, unlike the threshold methods: diffusion levels already
            // fit in a byte.
            ASSERT_EQ(d.level[ch], static_cast<int>((e->canvas >> (8 * ch)) & 0xFF));
            // Equal bounds mean that the wanted value sits on a level or has none on one side;
            // otherwise it lies strictly between its two neighbours.
            if (d.around[ch].lower != d.around[ch].upper) {
              ASSERT_LT(d.around[ch].lower, d.wanted[ch]);
              ASSERT_GT(d.around[ch].upper, d.wanted[ch]);
            }
            // Rebuilds the sum from its parts in undivided units: what was carried over, plus
            // weight times error for each neighbour that passed something on. Each share's error
            // is checked against the plain form at the pixel it names.
            long long flowed = d.carried[ch];
            for (const DiffusionShare& share : d.shares) {
              ASSERT_EQ(share.error[ch], plain[ch].error[static_cast<std::size_t>(
                                             share.from_y * source.width() + share.from_x)]);
              flowed += 1LL * share.weight * share.error[ch];
            }
            ASSERT_EQ(flowed, d.sum[ch]) << x << "," << y;
          }
        }
      }
    }
  }
}

// One cache over pixels taken in any order and over presses that change the
// canvas under it gives the plain form's steps: checkpoints below the pixel
// are never used, and a new canvas is never read from the old one's.
TEST_F(Explain, ACacheKeepsTheStepsOfTheCanvasItExplains) {
  program.ReplacePicture(Gradient(19, 150));  // past two checkpoints
  SetLevels(u"2", u"5", u"3");
  const int counts[3] = {2, 5, 3};
  const Surface& source = program.SourceSurface;
  // Declared outside the loop on purpose, so that each later press meets a cache filled from the
  // canvas before it.
  ExplanationCache cache;
  struct Pressed {
    std::size_t kernel;  // into PlainDiffusionKernels()
    bool serpentine;
    bool linear;
  };
  // The first change swaps kernel, direction and light. The last two presses differ in the light
  // alone, so a cache that went by the method's name would return steps of the old canvas.
  constexpr Pressed kPresses[] = {{1, true, false}, {0, false, true}, {0, false, false}};
  for (const Pressed& press : kPresses) {
    const PlainDiffusionKernel& k = PlainDiffusionKernels()[press.kernel];
    SCOPED_TRACE(k.id);
    program.Serpentine = press.serpentine;
    program.LinearLight = press.linear;
    ASSERT_TRUE(Press(k.id).ok());
    std::array<PlainPlanes, 3> plain;
    for (int ch = 0; ch < 3; ++ch)
      plain[static_cast<std::size_t>(ch)] =
          PlainDiffusion(source, ch, counts[ch], k, press.serpentine, press.linear);
    // Down the middle first, then from the bottom up.
    std::vector<std::pair<int, int>> order;
    // The sparse pass down column 9 moves the cache forward in jumps of 7 rows. The pass from the
    // bottom up then asks for rows above those already worked through, where state saved further
    // down cannot be used.
    for (int y = 0; y < source.height(); y += 7) order.emplace_back(9, y);
    for (int y = source.height() - 1; y >= 0; --y)
      for (int x = 0; x < source.width(); x += 3) order.emplace_back(x, y);
    for (auto [x, y] : order) {
      const auto e = ExplainPixel(program, x, y, cache);
      ASSERT_TRUE(e->diffusion.has_value());
      const auto i = static_cast<std::size_t>(y * source.width() + x);
      for (std::size_t ch = 0; ch < 3; ++ch) {
        ASSERT_EQ(e->diffusion->inflow[ch], plain[ch].inflow[i]) << x << "," << y;
        ASSERT_EQ(e->diffusion->error[ch], plain[ch].error[i]) << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace tramelle
