// Why a pixel is what it is, checked against the engines: the explained
// threshold and levels must decide every canvas pixel the way the engine did.
#include "app/pixel_explanation.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/command_table.h"
#include "app/commands.h"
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
    std::ofstream(matrix) << "0 4 2\n3 1 5\n";
    ASSERT_TRUE(LoadCustomMatrix(program, matrix).ok());
    std::filesystem::remove(matrix);
  }
};

int Decide(int value, ChannelBoundsResult bounds, int threshold) {
  return QuantizeChannel(value, bounds.upper, bounds.lower, threshold) & 0xFF;
}

TEST_F(Explain, ThresholdAndLevelsDecideEveryPixelOfEveryMethod) {
  for (const CommandRow& command : CommandTable()) {
    const int id = command.id;
    if (command.kind != CommandKind::kMethod || !command.decides_by_threshold) continue;
    SCOPED_TRACE(command.cli_name);
    ASSERT_TRUE(Press(id).ok());
    const Surface& source = program.SourceSurface;
    for (int y = 0; y < source.height(); ++y) {
      for (int x = 0; x < source.width(); ++x) {
        const auto e = ExplainPixel(program, x, y);
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(e->method, command.cli_name);
        ASSERT_TRUE(e->threshold.has_value()) << x << "," << y;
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
  int caught = 0;
  for (int x = 0; x < 8; ++x) {
    const auto e = ExplainPixel(program, x, 0);
    const int red = RedOf(e->source);
    if (Decide(red, e->bounds[0], 255 - *e->threshold) != RedOf(program.CanvasSurface.Pixel(x, 0)))
      ++caught;
  }
  EXPECT_GT(caught, 0);
}

TEST(WhiteNoiseThresholdAt, IsTheDrawOfThePixelInRasterOrder) {
  RandomSource random;
  random.Seed(7);
  constexpr int kWidth = 37;
  for (int k = 0; k < kWidth * 29; ++k) {
    ASSERT_EQ(WhiteNoiseThresholdAt(k % kWidth, k / kWidth, kWidth),
              WhiteNoiseThreshold(random.Next()))
        << k;
  }
}

TEST_F(Explain, NoThresholdWhereNoneDecided) {
  struct Case {
    const char* what;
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
         ASSERT_TRUE(OnCommand(p, kOrderedDitherCommand, 0).ok());
         ClearCanvas(p);
       },
       "none"},
      {"new picture",
       [](Program& p) {
         ASSERT_TRUE(OnCommand(p, kOrderedDitherCommand, 0).ok());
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
  SetLevels(u"1", u"2", u"2");
  ASSERT_FALSE(Press(kCombiScreenCommand).ok());
  EXPECT_EQ(ExplainPixel(program, 0, 0)->method, "tile5");
}

TEST_F(Explain, NothingOutsideThePicture) {
  for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {23, 0}, {0, 17}, {22, 16}}) {
    EXPECT_EQ(ExplainPixel(program, x, y).has_value(), x == 22 && y == 16) << x << "," << y;
  }
}

TEST(ExplanationLine, SignedLevelsAndNone) {
  PixelExplanation e;
  e.x = 3;
  e.y = 12;
  e.source = PackColour(0, 128, 255);
  e.canvas = PackColour(0, 255, 32);
  e.method = "tile8";
  e.threshold = 28;
  e.bounds = {{{-127, 0}, {72, 108}, {255, 288}}};
  EXPECT_EQ(ExplanationLine(e),
            "x=3 y=12 source=0,128,255 canvas=0,255,32 method=tile8 threshold=28 red=-127..0 "
            "green=72..108 blue=255..288");
  e.method = "none";
  e.threshold.reset();
  EXPECT_EQ(ExplanationLine(e),
            "x=3 y=12 source=0,128,255 canvas=0,255,32 method=none threshold=none red=none "
            "green=none blue=none");
}

}  // namespace
}  // namespace tramelle
