// The command line's size, tone and strength: what each argument parses to
// or why it is refused, and what a run makes of them, against the core
// functions they stand for.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/run.h"
#include "cli/steps.h"
#include "engine_reference.h"
#include "picture/picture_file.h"
#include "picture_files.h"
#include "surface/resize.h"
#include "surface/tone.h"
#include "temp_dir.h"

namespace tramelle::cli {
namespace {

using testing::TempDir;

// Feeds argument lists to ParseCommandLine and compares either the parsed steps and options or the
// text of the refusal. The run tests go further: Saved parses a list ending in --save, runs it in
// this process and loads the written file, so a whole run can be compared pixel by pixel with
// Resize, ApplyTone or ScaleNearest applied directly. Inputs and outputs there are PPM files in a
// temporary directory, a format without loss, so exact equality is a fair demand.
StatusOr<CommandLine> Parse(std::vector<std::string_view> args) { return ParseCommandLine(args); }

TEST(SizeOptions, ParseToStepsAndOptions) {
  const StatusOr<CommandLine> parsed = Parse(
      {"--resize", "800x480", "--resize",     "640x",    "--resize",     "x1",    "--scale",    "3",
       "--fit",    "cover",   "--background", "#0a0B0c", "--brightness", "-0.25", "--contrast", "1",
       "--gamma",  "2.2",     "--saturation", "0",       "--strength",   "0.5"});
  ASSERT_TRUE(parsed.ok()) << parsed.status().english();
  const CommandLine& line = *parsed;
  // Sizes become steps in the order given, repeats included, while fit, background, tone and
  // strength land in the options. A side left out is stored as 0: "640x" gives {640, 0} and "x1"
  // gives {0, 1}.
  const std::vector<Step> steps = {ResizeStep{800, 480}, ResizeStep{640, 0}, ResizeStep{0, 1},
                                   ScaleStep{3}};
  EXPECT_EQ(line.steps, steps);
  EXPECT_EQ(line.options.fit, Fit::kCover);
  // Hex digits count in either case: 0a, 0B and 0c are 10, 11 and 12.
  EXPECT_EQ(line.options.background, PackColour(10, 11, 12));
  EXPECT_EQ(line.options.tone,
            (Tone{.brightness = -0.25, .contrast = 1, .gamma = 2.2, .saturation = 0}));
  EXPECT_EQ(line.options.strength, 0.5);
  // With neither option given, the fit is contain and the background white.
  EXPECT_EQ(Parse({"--press", "ordered"})->options.fit, Fit::kContain);
  EXPECT_EQ(Parse({"--press", "ordered"})->options.background, kWhite);
}

TEST(SizeOptions, RefuseBadValuesNamingThem) {
  struct Case {
    std::vector<std::string_view> args;
    std::string error;
  };
  // The first case of an option holds its full message; later ones hold just the quoted value.
  // Several sit one step past a limit, such as 16385 and 65. "0x5" is refused although a parsed
  // step uses 0 for a side left out, and "nan" needs its own case because every ordered comparison
  // with a NaN is false.
  const Case cases[] = {
      {{"--resize", "x"},
       "--resize needs WIDTHxHEIGHT, WIDTHx or xHEIGHT (1 to 16384 pixels), not \"x\""},
      {{"--resize", "0x5"}, "not \"0x5\""},
      {{"--resize", "16385x"}, "not \"16385x\""},
      {{"--resize", "80"}, "not \"80\""},
      {{"--resize", "8x8x"}, "not \"8x8x\""},
      {{"--scale", "65"}, "--scale needs a whole factor from 1 to 64, not \"65\""},
      {{"--scale", "2.5"}, "not \"2.5\""},
      {{"--fit", "fill"}, "--fit needs contain, cover or stretch, not \"fill\""},
      {{"--background", "red"}, "--background needs white, black or #RRGGBB, not \"red\""},
      {{"--background", "#12345"}, "not \"#12345\""},
      {{"--brightness", "1.5"}, "--brightness needs a number from -1 to 1, not \"1.5\""},
      {{"--contrast", "nan"}, "--contrast needs a number from -1 to 1, not \"nan\""},
      {{"--gamma", "0"}, "--gamma needs a number from 0.1 to 10, not \"0\""},
      {{"--saturation", "-1"}, "--saturation needs a number from 0 to 4, not \"-1\""},
      {{"--strength", "1.01"}, "--strength needs a number from 0 to 1, not \"1.01\""},
      {{"--strength", ""}, "--strength needs a number from 0 to 1, not \"\""},
  };
  for (const Case& c : cases) {
    const StatusOr<CommandLine> line = Parse(c.args);
    ASSERT_FALSE(line.ok()) << c.error;
    // A substring search, so the short entries match too.
    EXPECT_NE(line.status().english().find(c.error), std::string::npos) << line.status().english();
  }
}

// The canvas a command line leaves in `out`, read back; the run must succeed.
Surface Saved(std::vector<std::string_view> args, const std::string& out) {
  // The save goes last so that it writes the canvas after every step in args.
  args.push_back("--save");
  args.push_back(out);
  const StatusOr<CommandLine> parsed = ParseCommandLine(args);
  EXPECT_TRUE(parsed.ok()) << parsed.status().english();
  // ASSERT macros need a function returning void, so a failed parse is recorded above and an empty
  // surface returned.
  if (!parsed.ok()) return {};
  const CommandLine& line = *parsed;
  std::ostringstream text;
  std::ostringstream errors;
  EXPECT_EQ(cli::Run(line.steps, line.options, text, errors), 0) << errors.str();
  Surface picture;
  // Loaded before returning, so callers can reuse one path for run after run.
  EXPECT_TRUE(LoadPictureFile(out, picture).ok()) << out;
  return picture;
}

TEST(SizeOptions, RunsAsTheCoreFunctionsTheyStandFor) {
  TempDir dir;
  const Surface source = testing::NoisePicture(61, 40, 2);
  const std::string in = dir / "in.ppm";
  testing::WriteBytes(in, testing::PpmFile(source));
  const std::string out = dir / "out.ppm";

  // Here --fit follows --resize, while --background precedes it in the next run: both apply
  // wherever they stand.
  EXPECT_EQ(
      Saved({"--picture", in, "--resize", "30x30", "--fit", "cover", "--press", "source"}, out),
      *Resize(source, {.width = 30, .height = 30, .fit = Fit::kCover}));
  EXPECT_EQ(
      Saved({"--picture", in, "--background", "black", "--resize", "30x30", "--press", "source"},
            out),
      *Resize(source, {.width = 30, .height = 30, .background = 0}));
  // The free side keeps the proportions, rounded: 61 * 7 / 40 = 10.675, so 11.
  EXPECT_EQ(Saved({"--picture", in, "--resize", "x7", "--press", "source"}, out).width(), 11);

  Surface toned = source;
  ApplyTone({.contrast = 0.5, .gamma = 2}, toned);
  // The tone options stand on either side of --picture and still act together, as one ApplyTone
  // call.
  EXPECT_EQ(Saved({"--gamma", "2", "--picture", in, "--contrast", "0.5", "--press", "source"}, out),
            toned);
  // The built-in photograph takes the tone as a picture read does.
  Surface photograph = Saved({"--press", "source"}, out);
  // The untoned save is the starting point, toned here in place to give the expected picture.
  ApplyTone({.brightness = -0.5}, photograph);
  EXPECT_EQ(Saved({"--brightness", "-0.5", "--press", "source"}, out), photograph);

  const Surface ordered = Saved({"--picture", in, "--press", "ordered"}, out);
  // The scale enlarges the finished canvas, so each dithered pixel becomes a 3x3 block.
  EXPECT_EQ(Saved({"--picture", in, "--press", "ordered", "--scale", "3"}, out),
            *ScaleNearest(ordered, 3));
  // Full strength is the same as giving no --strength.
  EXPECT_EQ(Saved({"--picture", in, "--press", "ordered", "--strength", "1"}, out), ordered);
}

TEST(SizeOptions, StrengthReachesEveryRunTheSame) {
  TempDir dir;
  const Surface source = testing::NoisePicture(50, 20, 6);
  const std::string in = dir / "in.ppm";
  testing::WriteBytes(in, testing::PpmFile(source));
  const std::string out = dir / "out.ppm";
  // Two levels at strength 0: every channel to its nearer end.
  Surface nearest = source;
  for (ColourWord& c : nearest.Pixels()) {
    // The middle falls between 127, which goes to 0, and 128, which goes to 255.
    const auto end = [](int v) { return v < 128 ? 0 : 255; };
    c = PackColour(end(RedOf(c)), end(GreenOf(c)), end(BlueOf(c)));
  }
  for (const std::string_view method :
       {"ordered", "floyd-steinberg", "white-noise", "tile5", "select3", "modified-random"}) {
    EXPECT_EQ(Saved({"--picture", in, "--press", method, "--strength", "0"}, out), nearest)
        << method;
    // A streamed run (a picture, one render, one save) and a held one
    // (--keep-alpha, which a streamed run does not serve) agree.
    EXPECT_EQ(Saved({"--picture", in, "--press", method, "--strength", "0.4"}, out),
              Saved({"--picture", in, "--press", method, "--strength", "0.4", "--keep-alpha"}, out))
        << method;
  }
}

TEST(SizeOptions, RefusedStepsSayWhy) {
  TempDir dir;
  // Each side is within the 16384 that parsing allows, but the area, 268435456 pixels, is over
  // 70000000, so the refusal comes from the run.
  const StatusOr<CommandLine> parsed = ParseCommandLine(
      std::vector<std::string_view>{"--resize", "16384x16384", "--press", "ordered"});
  ASSERT_TRUE(parsed.ok());
  const CommandLine& line = *parsed;
  std::ostringstream text;
  std::ostringstream errors;
  EXPECT_NE(cli::Run(line.steps, line.options, text, errors), 0);
  // Compared whole, so nothing else may be printed to the error stream.
  EXPECT_EQ(errors.str(),
            "error: --resize: a picture of 16384x16384 is larger than the limit of 16384 pixels "
            "a side and 70000000 pixels\n");
}

}  // namespace
}  // namespace tramelle::cli
