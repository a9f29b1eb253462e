/*
 * Checks the command-line tool from the reading of its arguments down to the bytes it leaves on
 * disk. The parsing tests compare the list of steps with an expected one and run nothing, while
 * the whole-tool tests go through RunTool, which runs the arguments in this process and returns
 * the exit code and both output texts. Several of these repeat the same actions on a PanelState
 * and Program of their own, and that canvas is the reference for the tool's. Refusal tests often
 * put a --save after the bad step: its missing file shows that the run stopped there.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/contact_sheet.h"
#include "app/control_ids.h"
#include "app/dispatch.h"
#include "app/panel_state.h"
#include "app/program.h"
#include "base/messages.h"
#include "base/utf.h"
#include "base/version.h"
#include "cli/run.h"
#include "cli/steps.h"
#include "dither/score.h"
#include "picture/file_bytes.h"
#include "picture/picture_file.h"
#include "picture/safe_file.h"
#include "picture_files.h"
#include "temp_dir.h"

namespace tramelle::cli {
namespace {

namespace fs = std::filesystem;
using namespace tramelle::testing;

// Taking a vector by value lets the tests pass a braced list of literals; the views are handed on
// without copying the texts.
StatusOr<CommandLine> Parse(std::vector<std::string_view> args) { return ParseCommandLine(args); }

// What a parse comes to: its outcome, or kRefused for a bad argument.
constexpr std::optional<CommandLine::Outcome> kRefused;
// The message and the steps are dropped, and a refusal becomes an empty optional, so one EXPECT_EQ
// can compare either with a named outcome or with kRefused.
std::optional<CommandLine::Outcome> OutcomeOf(std::vector<std::string_view> args) {
  const StatusOr<CommandLine> line = ParseCommandLine(args);
  return line.ok() ? std::optional(line->outcome) : kRefused;
}

// The first id past the table's last command, which no command has.
const std::string& IdPastTheTable() {
  // Adding 1 to the last id works because the table ends with its highest id. The string is static
  // because test cases keep views of it, and a view of a temporary would dangle.
  static const std::string id = std::to_string(CommandTable().back().id + 1);
  return id;
}

// Returning Step rather than the concrete type lets Box and Press stand beside the other step
// types in one expected list.
Step Box(int id, std::u16string text) { return BoxTextStep{id, std::move(text)}; }
Step Press(int id) { return PressStep{id}; }

// ---- parsing ----

TEST(ParseCommandLine, TurnsEveryOptionIntoItsSteps) {
  // The values include ones that no method could use, such as "x" and "-5" for a level count.
  // Parsing must pass box texts on as they are, since they are judged later, when a press reads
  // the boxes.
  const StatusOr<CommandLine> line =
      Parse({"--picture", "in.png",  "--levels",     "4,,x",      "--red",  "赤",
             "--green",   "-5",      "--blue",       "",          "--size", "8",
             "--preset",  "3",       "--list-event", "--weights", "equal",  "--weights",
             "green",     "--press", "ordered",      "--press",   "6017",   "--right-click",
             "--save",    "out.ppm"});
  ASSERT_TRUE(line.ok()) << line.status().english();
  ASSERT_EQ(line->outcome, CommandLine::Outcome::kRun);
  // One --levels option gives three box steps in the order red, green, blue: "4,,x" becomes "4",
  // an empty text and "x". The later --red does not replace the first red step; both stay, in the
  // order given.
  const std::vector<Step> expected = {
      PictureStep{"in.png"},
      Box(kRedLevelBox, u"4"),
      Box(kGreenLevelBox, u""),
      Box(kBlueLevelBox, u"x"),
      Box(kRedLevelBox, u"赤"),
      Box(kGreenLevelBox, u"-5"),
      Box(kBlueLevelBox, u""),
      Box(kMatrixSizeBox, u"8"),
      PresetStep{3},
      ListEventStep{},
      WeightsStep{kEqualWeightRadio},
      WeightsStep{kGreenEmphasisRadio},
      Press(kOrderedDitherCommand),
      Press(kModifiedRandomCommand),
      RightClickStep{},
      SaveStep{"out.ppm"},
  };
  EXPECT_EQ(line->steps, expected);
}

TEST(ParseCommandLine, NamesEveryCommand) {
  // The ids are written out as numbers so that a renumbered command fails here, even if its name
  // and constant still agree with each other.
  constexpr std::pair<std::string_view, int> kNames[] = {
      {"ordered", 6001},         {"mono", 6002},
      {"source", 6003},          {"cluster4", 6004},
      {"cluster8", 6005},        {"random-matrix", 6006},
      {"select3", 6007},         {"white-noise", 6008},
      {"matrix-view", 6009},     {"grey", 6010},
      {"index-view", 6011},      {"select2", 6012},
      {"tile5", 6013},           {"tile8", 6014},
      {"supercell", 6015},       {"supercell-view", 6016},
      {"modified-random", 6017}, {"floyd-steinberg", 6201},
      {"jarvis", 6202},          {"stucki", 6203},
      {"atkinson", 6204},        {"burkes", 6205},
      {"sierra", 6206},          {"sierra-lite", 6207},
  };
  // A command answers to its name and to its id in decimal, and both must lead to the same number.
  for (const auto& [name, id] : kNames) {
    EXPECT_EQ(CommandIdOf(name), id) << name;
    EXPECT_EQ(CommandIdOf(std::to_string(id)), id) << id;
  }
  // Zero stands for "no such command". The near misses show that matching is exact: case counts,
  // and a sign or trailing letter spoils a number.
  for (std::string_view bad :
       {std::string_view("6000"), std::string_view(IdPastTheTable()), std::string_view(""),
        std::string_view("Ordered"), std::string_view("06001x"), std::string_view("+6001"),
        std::string_view("-6001"), std::string_view("4000")}) {
    EXPECT_EQ(CommandIdOf(bad), 0) << bad;
  }
}

TEST(ParseCommandLine, KeepsUtf8BoxTextsAndMarksBrokenBytes) {
  // An octal escape takes at most three digits, so "1\0002" is the characters 1, NUL and 2. The
  // length of 3 is given because a plain C string would end at the NUL.
  const StatusOr<CommandLine> line =
      Parse({"--red", "\xE3\x83\x86\xFF", "--size", std::string_view("1\0002", 3)});
  ASSERT_TRUE(line.ok());
  ASSERT_EQ(line->outcome, CommandLine::Outcome::kRun);
  // The first three bytes are valid UTF-8 for one character. The lone 0xFF can begin no character,
  // so it turns into the replacement character U+FFFD instead of making the parse fail.
  EXPECT_EQ(std::get<BoxTextStep>(line->steps[0]).text, u"テ\uFFFD");
  // The literal is split because "\02" written in one piece would be read as a single escape and
  // the digit 2 would be lost.
  EXPECT_EQ(std::get<BoxTextStep>(line->steps[1]).text, std::u16string(u"1\0"
                                                                       "2",
                                                                       3));
}

TEST(ParseCommandLine, RefusesBadArgumentsNamingThem) {
  struct Case {
    std::vector<std::string_view> args;
    std::string named;
  };
  // The cases cover unknown options, bare words, missing values and values out of form. "4,4",
  // "4,4,4,4" and "444" show that --levels wants exactly three parts, and "00" that a preset is
  // not read as a loose number.
  const Case cases[] = {
      {{"--frobnicate"}, "\"--frobnicate\""},
      {{"ordered"}, "\"ordered\""},
      {{"--press", "ordered", "--levels"}, "--levels needs a value"},
      {{"--levels", "4,4"}, "\"4,4\""},
      {{"--levels", "4,4,4,4"}, "\"4,4,4,4\""},
      {{"--levels", "444"}, "\"444\""},
      {{"--preset", "5"}, "\"5\""},
      {{"--preset", "-1"}, "\"-1\""},
      {{"--preset", "00"}, "\"00\""},
      {{"--preset", ""}, "\"\""},
      {{"--weights", "Green"}, "\"Green\""},
      {{"--press", IdPastTheTable()}, "\"" + IdPastTheTable() + "\""},
      {{"--press", "dither"}, "\"dither\""},
      {{"--picture", ""}, "--picture needs a file name"},
      {{"--save", ""}, "--save needs a file name"},
      {{"--save"}, "--save needs a value"},
      {{"--matrix", ""}, "--matrix needs a file name"},
      {{"--light", "Linear"}, "--light needs linear or srgb, not \"Linear\""},
      {{"--serpentine", "yes"}, "--serpentine needs on or off, not \"yes\""},
      {{"--press", "6208"}, "\"6208\""},
  };
  // The message must quote the offending argument itself, so a user with a long command line can
  // find it.
  for (const Case& c : cases) {
    // A refused line is a Status alone: it carries no steps.
    const StatusOr<CommandLine> line = Parse(c.args);
    ASSERT_FALSE(line.ok()) << c.named;
    EXPECT_NE(line.status().english().find(c.named), std::string::npos) << line.status().english();
  }
}

TEST(ParseCommandLine, HelpWinsWhereItStands) {
  // Parsing ends at --help, so the unknown option after it is not looked at. In the next check the
  // unknown option comes first and is refused before --help is reached.
  EXPECT_EQ(OutcomeOf({"--press", "ordered", "--help", "--bogus"}), CommandLine::Outcome::kHelp);
  EXPECT_EQ(OutcomeOf({"--bogus", "--help"}), kRefused);
  // An option's value is never read as a step.
  EXPECT_EQ(OutcomeOf({"--red", "--help"}), CommandLine::Outcome::kRun);
  EXPECT_EQ(OutcomeOf({"--press", "ordered", "--version", "--bogus"}),
            CommandLine::Outcome::kVersion);
  // Where both are given, the one that stands first decides.
  EXPECT_EQ(OutcomeOf({"--version", "--help"}), CommandLine::Outcome::kVersion);
  EXPECT_EQ(OutcomeOf({"--bogus", "--version"}), kRefused);
  EXPECT_EQ(OutcomeOf({"--save", "--version"}), CommandLine::Outcome::kRun);
}

// ---- the whole tool ----

struct Result {
  // In these tests 0 is a run that finished and 2 is one that was refused, whether while parsing
  // or at a later step.
  int code;
  std::string out;
  std::string err;
};

// The views may point at temporaries such as dir / "in.png": those live until the full expression
// with the call ends, and the result owns copies of its texts.
Result RunTool(std::vector<std::string_view> args) {
  std::ostringstream out, err;
  const int code = RunCommandLine(args, out, err);
  return {code, out.str(), err.str()};
}

TEST(RunCommandLine, HelpAndBadArgumentsRunNothing) {
  TempDir dir;
  const std::string out = dir / "out.ppm";
  Result help = RunTool({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("--picture FILE"), std::string::npos);
  // The help text must state the pixel limit the program enforces, so it is compared with the
  // constant and not with a number written here.
  EXPECT_NE(help.out.find(std::to_string(kMaxPicturePixels)), std::string::npos);
  EXPECT_TRUE(help.err.empty());

  // The save stands before --version and still must not happen: the whole line is parsed before
  // the first step runs.
  Result version = RunTool({"--save", out, "--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, "tramelle-cli " + std::string(kVersion) + "\n");
  EXPECT_TRUE(version.err.empty());
  EXPECT_FALSE(fs::exists(out)) << "a step ran before --version";

  Result bad = RunTool({"--save", out, "--press", "nothing"});
  EXPECT_EQ(bad.code, 2);
  // The error comes first and the usage text after it, so the reason stands at the top of the
  // output.
  EXPECT_EQ(bad.err.rfind("error: --press needs", 0), 0u) << bad.err;
  EXPECT_NE(bad.err.find("usage: tramelle-cli"), std::string::npos);
  EXPECT_FALSE(fs::exists(out)) << "a step ran before the bad argument was seen";
}

TEST(RunCommandLine, RefusalStopsTheRunAndSaysWhy) {
  TempDir dir;
  const std::string before = dir / "before.ppm";
  const std::string after = dir / "after.ppm";
  // The count 300 is accepted into its box and refused only when the press reads it. That is why
  // the first save has already written its file while the second does not take place.
  Result result =
      RunTool({"--save", before, "--levels", "4,300,4", "--press", "ordered", "--save", after});
  EXPECT_EQ(result.code, 2);
  EXPECT_EQ(result.err,
            "error: green level count box (4001) holds \"300\": a level count must be a whole "
            "number from 2 to 256\n");
  EXPECT_TRUE(fs::exists(before));
  EXPECT_FALSE(fs::exists(after));

  // The same holds for the matrix size: 65 goes into its box unchecked, and the press that needs
  // the size refuses it.
  result = RunTool({"--size", "65", "--press", "random-matrix", "--save", after});
  EXPECT_EQ(result.code, 2);
  EXPECT_NE(result.err.find("\"65\""), std::string::npos) << result.err;
  EXPECT_FALSE(fs::exists(after));
}

// The steps reach the program exactly as the panel's own actions would.
TEST(RunCommandLine, DrivesTheProgramAsThePanelDoes) {
  TempDir dir;
  const std::string saved = dir / "canvas.ppm";
  Result result = RunTool({"--preset", "2", "--size", "6", "--weights", "equal", "--press", "mono",
                           "--list-event", "--press", "index-view", "--save", saved});
  ASSERT_EQ(result.code, 0) << result.err;

  // The same actions are repeated by hand on a second program, whose dialogs and canvas are the
  // expected result.
  PanelState panel;
  Program program(panel);
  // Selecting in the panel changes only the panel's state. The notification sent next is what
  // makes the program act on the new preset, so the selection must come first.
  panel.SelectPreset(2);
  ASSERT_TRUE(OnCommand(program, kPresetList, kSelectionChange).ok());
  panel.SetBoxText(kMatrixSizeBox, u"6");
  panel.SetGreenEmphasisOn(false);
  ASSERT_TRUE(OnCommand(program, kMonochromeDitherCommand, 0).ok());
  ASSERT_TRUE(OnCommand(program, kPresetList, kFocusGained).ok());
  ASSERT_TRUE(OnCommand(program, kIndexViewCommand, 0).ok());

  // The texts are joined with nothing between them, so an extra newline or a changed line ending
  // in the tool's output would show.
  std::string dialogs;
  for (const std::u16string& text : panel.dialog_texts()) dialogs += ToUtf8(text);
  EXPECT_EQ(result.out, dialogs) << "the view's text must reach stdout byte for byte";

  ReadResult back = Loaded(saved);
  ASSERT_TRUE(back.picture) << back.error;
  // The PPM stores samples without loss, so the loaded file can be compared pixel for pixel with
  // the canvas in memory.
  EXPECT_EQ(*back.picture, program.CanvasSurface);
}

// --serpentine sets the program's flag for the diffusion presses after it; --score prints
// the canvas's score as it stands at that step.
TEST(RunCommandLine, SerpentineAndScoreStepsActWhereTheyStand) {
  const StatusOr<CommandLine> line =
      Parse({"--serpentine", "on", "--score", "--serpentine", "off"});
  ASSERT_TRUE(line.ok()) << line.status().english();
  ASSERT_EQ(line->outcome, CommandLine::Outcome::kRun);
  const std::vector<Step> expected = {SerpentineStep{true}, ScoreStep{}, SerpentineStep{false}};
  EXPECT_EQ(line->steps, expected);

  // Three scores are printed: one before a method has run, one after a serpentine sierra and one
  // after a plain sierra.
  Result result =
      RunTool({"--levels", "2,3,4", "--score", "--serpentine", "on", "--press", "sierra", "--score",
               "--serpentine", "off", "--press", "sierra", "--score"});
  ASSERT_EQ(result.code, 0) << result.err;

  PanelState panel;
  Program program(panel);
  // This first line is scored before the boxes are filled, although the tool sets its levels
  // earlier. The order makes no difference because the score looks at the two surfaces and not at
  // the box texts.
  std::string lines = ScoreText(ScoreCanvas(program.SourceSurface, program.CanvasSurface)) + "\n";
  panel.SetBoxText(kRedLevelBox, u"2");
  panel.SetBoxText(kGreenLevelBox, u"3");
  panel.SetBoxText(kBlueLevelBox, u"4");
  for (bool serpentine : {true, false}) {
    // The flag is read when the method runs, so it has to be set before the command is sent.
    program.Serpentine = serpentine;
    ASSERT_TRUE(OnCommand(program, kSierraCommand, 0).ok());
    lines += ScoreText(ScoreCanvas(program.SourceSurface, program.CanvasSurface)) + "\n";
  }
  EXPECT_EQ(result.out, lines);
  // Compares the starts of the second and third lines. Starting the backward search at size - 2
  // skips the final newline: in "a\nb\nc\n" it finds the newline at 3, so the last line starts at
  // 4. Equal scores would mean the flag had no effect.
  EXPECT_NE(result.out.substr(result.out.find('\n') + 1, 24),
            result.out.substr(result.out.rfind('\n', result.out.size() - 2) + 1, 24))
      << "serpentine and plain rows scored alike";
}

TEST(RunCommandLine, RightClickWhitensTheCanvas) {
  TempDir dir;
  const std::string saved = dir / "white.bmp";
  // The canvas is drawn on first. Without the press, a right click that did nothing could go
  // unnoticed on a canvas that was still white.
  ASSERT_EQ(RunTool({"--press", "ordered", "--right-click", "--save", saved}).code, 0);
  ReadResult back = Loaded(saved);
  ASSERT_TRUE(back.picture) << back.error;
  // A new Surface starts out white, so it can serve as the expected picture as it is.
  Surface white(kPictureSize, kPictureSize);
  EXPECT_EQ(*back.picture, white);
}

// ---- matrix files and light ----

TEST(ParseCommandLine, MatrixAndLightSteps) {
  const StatusOr<CommandLine> line = Parse({"--matrix", "m.txt", "--light", "linear", "--light",
                                            "srgb", "--press", "custom", "--press", "blue64"});
  ASSERT_TRUE(line.ok()) << line.status().english();
  ASSERT_EQ(line->outcome, CommandLine::Outcome::kRun);
  const std::vector<Step> expected = {
      MatrixFileStep{"m.txt"},    LightStep{true}, LightStep{false}, Press(kCustomMatrixCommand),
      Press(kBlueNoise64Command),
  };
  EXPECT_EQ(line->steps, expected);
  const std::string& usage = UsageText();
  // The two spaces between id and name are part of the match, so the layout of the command list is
  // pinned as well.
  for (std::string_view shown :
       {"--matrix FILE", "--light linear|srgb", "6101  blue16", "6110  custom"}) {
    EXPECT_NE(usage.find(shown), std::string::npos) << shown;
  }
}

// The index view's text, saved to a file, is a matrix file that renders as
// the matrix it shows; a bad file stops the run with its line and column.
TEST(RunCommandLine, MatrixFileFromTheIndexViewRendersAsTheMatrix) {
  TempDir dir;
  const std::string matrix = dir / "ranks.txt";
  const std::string ordered = dir / "ordered.ppm";
  const std::string custom = dir / "custom.ppm";
  // The view is pressed after the method, so its text shows the matrix that ordered has just used.
  // It leaves the canvas alone, and the save after it still writes the ordered picture.
  const Result view = RunTool({"--levels", "3,3,3", "--size", "8", "--press", "ordered", "--press",
                               "index-view", "--save", ordered});
  ASSERT_EQ(view.code, 0) << view.err;
  // The tool's output is written out unchanged: what the view prints must be readable as a matrix
  // file without editing.
  WriteBytes(matrix, view.out);
  const Result run =
      RunTool({"--levels", "3,3,3", "--matrix", matrix, "--press", "custom", "--save", custom});
  ASSERT_EQ(run.code, 0) << run.err;
  // Equal files mean that the ranks, the matrix size and the scaling to thresholds all survived
  // the trip through text.
  EXPECT_EQ(ReadBytes(custom), ReadBytes(ordered));

  const std::string bad = dir / "bad.txt";
  const std::string after = dir / "after.ppm";
  // The second row has two entries where the first has three. Its last entry, the 5, starts at
  // column 3, and that is the place the message gives.
  WriteBytes(bad, "1 2 3\n4 5\n");
  const Result refused = RunTool({"--matrix", bad, "--save", after});
  EXPECT_EQ(refused.code, 2);
  EXPECT_EQ(refused.err, "error: matrix file " + Quoted(bad) +
                             ": line 2, column 3: the row has 2 entries, the first row 3\n");
  EXPECT_FALSE(fs::exists(after));
}

// ---- pictures ----

std::span<const std::uint8_t> BytesOf(const std::string& file) {
  // The span points into the string and copies nothing, so the string must outlive it. DecodeBytes
  // meets this by using the span within the call.
  return {reinterpret_cast<const std::uint8_t*>(file.data()), file.size()};
}

ReadResult DecodeBytes(const std::string& file, PictureFormat format, PictureLimits limits = {}) {
  return Decoded(BytesOf(file), format, limits);
}

// The rows are joined without padding, which is the form JpegFile is given its samples in.
std::string RgbSamples(const Surface& picture) {
  std::string samples;
  for (const std::string& row : RgbRows(picture)) samples += row;
  return samples;
}

TEST(LoadPictureFile, ReadsEveryFormatExactly) {
  TempDir dir;
  const Surface picture = TestPicture();
  // The upper-case name checks that the file type is found from the extension whatever its case.
  const std::pair<const char*, std::string> files[] = {
      {"p.png", PngFile(picture)},
      {"p.bmp", Bmp24File(picture)},
      {"p.ppm", PpmFile(picture)},
      {"P.PNG", PngFile(picture)},
  };
  for (const auto& [name, bytes] : files) {
    const std::string path = dir / name;
    WriteBytes(path, bytes);
    ReadResult loaded = Loaded(path);
    ASSERT_TRUE(loaded.picture) << name << ": " << loaded.error;
    EXPECT_EQ(*loaded.picture, picture) << name;
  }
  // JPEG is lossy: a flat picture survives it.
  const std::string jpeg = dir / "p.jpeg";
  WriteBytes(jpeg, JpegFile(16, 16, Flat(16, 16, "\xC8\x64\x32")));  // 200, 100, 50
  ReadResult loaded = Loaded(jpeg);
  ASSERT_TRUE(loaded.picture) << loaded.error;
  EXPECT_EQ(loaded.picture->width(), 16);
  // A picture of one colour has no detail to lose, but conversion and rounding may still shift a
  // sample slightly, hence the tolerance of 2 around 200.
  EXPECT_NEAR(RedOf(loaded.picture->Pixel(7, 7)), 200, 2);
}

TEST(DecodePicture, ConvertsOtherPixelFormatsAndFlattensOntoWhite) {
  // Grey, more rows than one block of rows.
  std::vector<std::string> grey_rows;
  // With 130 rows the largest sample is 129 + 2 = 131, so the sums fit in one byte and do not
  // wrap.
  Surface grey(3, 130);
  for (int y = 0; y < grey.height(); ++y) {
    std::string row;
    for (int x = 0; x < 3; ++x) {
      row += static_cast<char>(y + x);
      grey.SetPixel(x, y, PackColour(y + x, y + x, y + x));
    }
    grey_rows.push_back(row);
  }
  ReadResult loaded =
      DecodeBytes(PngFile(3, 130, {.colour_type = 0}, grey_rows), PictureFormat::kPng);
  ASSERT_TRUE(loaded.picture) << loaded.error;
  EXPECT_EQ(*loaded.picture, grey);

  // Clear, half clear; c' = (c a + 255 (255 - a)) / 255.
  loaded =
      DecodeBytes(PngFile(2, 1, {.colour_type = 6}, {std::string("\0\0\0\0\x64\0\xC8\x80", 8)}),
                  PictureFormat::kPng);
  ASSERT_TRUE(loaded.picture) << loaded.error;
  // The clear pixel is stored as black. White here shows that its colour samples have no weight
  // once alpha is 0.
  EXPECT_EQ(loaded.picture->Pixel(0, 0), kWhite);
  // Alpha 0x80 is 128, so red 100 gives (100 x 128 + 255 x 127) / 255 = 45185 / 255, which is 177.
  // Green 0 gives 127 and blue 200 gives 227 in the same way.
  EXPECT_EQ(loaded.picture->Pixel(1, 0), PackColour(177, 127, 227));

  // Indexed.
  const PngLayout indexed{.colour_type = 3, .palette = "\x01\x02\x03\xFA\xFB\xFC"};
  // The rows hold palette indices, 0 for (1, 2, 3) and 1 for (250, 251, 252). They contain zero
  // bytes, so their lengths are given explicitly.
  loaded =
      DecodeBytes(PngFile(4, 2, indexed, {std::string("\0\1\1\0", 4), std::string("\1\0\0\1", 4)}),
                  PictureFormat::kPng);
  ASSERT_TRUE(loaded.picture) << loaded.error;
  EXPECT_EQ(loaded.picture->Pixel(0, 0), PackColour(1, 2, 3));
  EXPECT_EQ(loaded.picture->Pixel(1, 0), PackColour(250, 251, 252));
  EXPECT_EQ(loaded.picture->Pixel(0, 1), PackColour(250, 251, 252));
  EXPECT_EQ(loaded.picture->Pixel(3, 1), PackColour(250, 251, 252));
  EXPECT_EQ(loaded.picture->Pixel(2, 1), PackColour(1, 2, 3));
}

TEST(DecodePicture, EnforcesTheSizeLimits) {
  // The limits are 10 for a side and 50 for the pixel count. A 10 by 5 picture meets both exactly
  // and passes; 11 by 1 and 1 by 11 break the side limit, and 8 by 7 breaks only the count, with
  // 56.
  const PictureLimits limits{10, 50};
  struct Case {
    int width, height;
    bool accepted;
  };
  for (Case c : {Case{10, 5, true}, Case{11, 1, false}, Case{1, 11, false}, Case{8, 7, false}}) {
    ReadResult loaded =
        DecodeBytes(Bmp24File(TestPicture(c.width, c.height)), PictureFormat::kBmp, limits);
    EXPECT_EQ(loaded.picture.has_value(), c.accepted)
        << c.width << "x" << c.height << ": " << loaded.error;
    if (!c.accepted) {
      EXPECT_NE(loaded.error.find(std::to_string(c.width) + "x" + std::to_string(c.height)),
                std::string::npos);
    }
  }
}

// A PNG that promises a picture of the given size and holds no pixel data.
std::string PngHeader(std::uint32_t width, std::uint32_t height) {
  std::string header;
  AppendBigEndian(header, width);
  AppendBigEndian(header, height);
  // Three of the five bytes are zero, so the length is given; appended as a C string, the field
  // would stop after its second byte.
  header.append("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
  std::string png("\x89PNG\r\n\x1a\n", 8);
  AppendChunk(png, "IHDR", header);
  AppendChunk(png, "IDAT", "");
  AppendChunk(png, "IEND", "");
  return png;
}

TEST(LoadPictureFile, RefusesPicturesAboveTheLimitBeforeDecoding) {
  TempDir dir;
  // The first two sizes have few pixels and fail on one side alone. The third has sides well below
  // those, but 9000 x 8000 makes 72 million pixels.
  for (auto [width, height] :
       {std::pair{16385u, 1u}, std::pair{1u, 16385u}, std::pair{9000u, 8000u}}) {
    const std::string path = dir / "huge.png";
    WriteBytes(path, PngHeader(width, height));
    ReadResult loaded = Loaded(path);
    EXPECT_FALSE(loaded.picture);
    // The file has no pixel data, so a reader that went on to decode it would complain about that.
    // Naming the size shows that the header alone was enough to refuse it.
    EXPECT_NE(loaded.error.find(std::to_string(width) + "x" + std::to_string(height)),
              std::string::npos)
        << loaded.error;
  }
}

// Found by the picture fuzzer: a chunk that declares nearly 2 GB made the PNG
// library ask for that much memory before it found the file too short.
TEST(DecodePicture, RefusesAPngChunkLongerThanTheFile) {
  std::string png = PngHeader(9, 7);
  // An empty chunk takes 12 bytes: 4 each for length, type and checksum. Cutting 24 removes the
  // last two and leaves the signature and IHDR.
  png.resize(png.size() - 24);  // IEND, IDAT
  // The declared length is 1,862,270,976 bytes, while only the type and three bytes of data
  // follow.
  AppendBigEndian(png, 0x6F000000u);
  png += "tEXtKey";
  ReadResult loaded = DecodeBytes(png, PictureFormat::kPng);
  EXPECT_FALSE(loaded.picture);
  EXPECT_NE(loaded.error.find("chunks are damaged"), std::string::npos) << loaded.error;
}

TEST(LoadPictureFile, ExplainsEveryFileItCannotUse) {
  TempDir dir;
  const Surface image = TestPicture(40, 30);
  const std::string png = PngFile(image);
  const std::string jpeg = JpegFile(40, 30, RgbSamples(image));
  const std::string bmp = Bmp24File(image);
  const std::string ppm = PpmFile(image);
  // Each cut keeps the header whole and loses pixel data.
  const auto cut = [](const std::string& bytes) { return bytes.substr(0, bytes.size() - 40); };
  fs::create_directory(dir / "folder.png");
  // A blocking open of a pipe that has no writer would wait without end, so a loader that opened
  // it like a plain file would hang the test here.
  mkfifo((dir / "pipe.png").c_str(), 0600);

  struct Case {
    std::string name;
    std::optional<std::string> bytes;  // written to the file unless the test made it already
    // A part of the expected message. An empty text matches any message and is used where just the
    // refusal matters, as for the 0 by 0 picture.
    std::string reason;
  };
  // The name decides which format is expected and the contents must agree: a PNG called
  // picture.tif is refused for its name, and one called png.bmp for its contents. The shortened
  // files separate a cut in the header from one in the pixel data.
  const std::vector<Case> cases = {
      {"missing.png", std::nullopt, "no such file"},
      {"folder.png", std::nullopt, "it is a folder"},
      {"pipe.png", std::nullopt, "not a regular file"},
      {"empty.png", "", "the file is empty"},
      {"text.png", "hello\n", "not a PNG, JPEG, BMP, PPM, GIF or WebP picture"},
      {"picture.tif", png, "unknown picture type"},
      {"png.gif", png, "holds png data, not GIF"},
      {"png.webp", png, "holds png data, not WebP"},
      {"jpeg.png", jpeg, "holds jpeg data, not PNG"},
      {"png.bmp", png, "holds png data, not BMP"},
      {"cut.png", cut(png), "truncated"},
      {"cut.jpg", cut(jpeg), "corrupt or truncated"},
      {"cut.bmp", cut(bmp), "truncated"},
      {"cut.ppm", cut(ppm), "corrupt or truncated"},
      {"header.bmp", bmp.substr(0, 30), "header is damaged or cut short"},
      {"header.jpg", jpeg.substr(0, 100), "header is damaged or cut short"},
      {"nothing.png", PngHeader(0, 0), ""},
  };
  for (const Case& c : cases) {
    const std::string path = dir / c.name;
    // The folder and the pipe were made above, and missing.png must stay missing, so these three
    // have no bytes to write.
    if (c.bytes) WriteBytes(path, *c.bytes);
    ReadResult loaded = Loaded(path);
    EXPECT_FALSE(loaded.picture) << c.name;
    EXPECT_NE(loaded.error.find(c.reason), std::string::npos) << c.name << ": " << loaded.error;
    // Searching for an empty reason succeeds even in an empty message, so this check makes sure
    // that something was said.
    EXPECT_FALSE(loaded.error.empty()) << c.name;
  }

  // Through the tool: the file and the reason are named, and nothing after runs.
  const std::string after = dir / "after.ppm";
  // This uses the cut.bmp that the loop above has left in the folder.
  Result result = RunTool({"--picture", dir / "cut.bmp", "--save", after});
  EXPECT_EQ(result.code, 2);
  EXPECT_EQ(result.err,
            "error: cannot read picture \"" + (dir / "cut.bmp") + "\": the file is truncated\n");
  EXPECT_FALSE(fs::exists(after));
}

TEST(LoadPictureFile, RefusesUnreadableFiles) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  TempDir dir;
  const std::string path = dir / "locked.png";
  WriteBytes(path, PngFile(TestPicture()));
  // The mode is changed after the file has been written. Removing the file later still works,
  // because that depends on the permissions of the folder.
  chmod(path.c_str(), 0);
  ReadResult loaded = Loaded(path);
  EXPECT_FALSE(loaded.picture);
  EXPECT_EQ(loaded.error, "cannot read picture " + Quoted(path) + ": permission denied");
}

TEST(RunCommandLine, PictureReplacesTheSourceAndWhitensTheCanvas) {
  TempDir dir;
  const Surface image = TestPicture(7, 2);
  WriteBytes(dir / "in.png", PngFile(image));
  // One run saves twice: the first file shows the canvas just after the picture was loaded, the
  // second after the source was copied onto it.
  ASSERT_EQ(RunTool({"--picture", dir / "in.png", "--save", dir / "blank.ppm", "--press", "source",
                     "--save", dir / "source.ppm"})
                .code,
            0);
  EXPECT_EQ(*Loaded(dir / "blank.ppm").picture, Surface(7, 2));
  EXPECT_EQ(*Loaded(dir / "source.ppm").picture, image);

  // A later picture, of the same size or another, whitens a drawn canvas.
  WriteBytes(dir / "other.png", PngFile(TestPicture(3, 5)));
  // in.png has the size of the picture already loaded, 7 by 2, and other.png is 3 by 5, so
  // whitening is checked with and without a change of size.
  for (const char* next : {"in.png", "other.png"}) {
    const Result result =
        RunTool({"--press", "ordered", "--picture", dir / "in.png", "--press", "ordered",
                 "--picture", dir / next, "--save", dir / "again.ppm"});
    ASSERT_EQ(result.code, 0) << result.err;
    const ReadResult again = Loaded(dir / "again.ppm");
    ASSERT_TRUE(again.picture) << again.error;
    // The expected surface takes its size from the loaded picture, so one comparison serves both
    // rounds.
    EXPECT_EQ(*again.picture, Surface(again.picture->width(), again.picture->height())) << next;
  }
}

// A run that starts with --picture starts the program with that picture; one
// that reaches it later replaces the photograph. Both end in the same state.
TEST(RunCommandLine, PictureFirstOrLaterGivesTheSameRun) {
  TempDir dir;
  WriteBytes(dir / "in.ppm", PpmFile(TestPicture(33, 17)));
  // white-noise and modified-random draw random numbers, so the two runs agree only if the place
  // of --picture does not shift the sequence.
  const Result first =
      RunTool({"--picture", dir / "in.ppm", "--levels", "3,4,5", "--size", "4", "--press",
               "white-noise", "--save", dir / "first.ppm", "--press", "index-view", "--press",
               "modified-random", "--save", dir / "first2.ppm"});
  // The boxes are filled before the picture arrives here, so equal files also show that loading a
  // picture keeps the level counts and the matrix size.
  const Result later =
      RunTool({"--levels", "3,4,5", "--size", "4", "--picture", dir / "in.ppm", "--press",
               "white-noise", "--save", dir / "later.ppm", "--press", "index-view", "--press",
               "modified-random", "--save", dir / "later2.ppm"});
  ASSERT_EQ(first.code, 0) << first.err;
  ASSERT_EQ(later.code, 0) << later.err;
  EXPECT_EQ(first.out, later.out);
  EXPECT_EQ(ReadBytes(dir / "first.ppm"), ReadBytes(dir / "later.ppm"));
  EXPECT_EQ(ReadBytes(dir / "first2.ppm"), ReadBytes(dir / "later2.ppm"));

  // A first picture that cannot be read is refused as any other.
  const Result missing = RunTool({"--picture", dir / "none.ppm", "--save", dir / "never.ppm"});
  EXPECT_EQ(missing.code, 2);
  EXPECT_EQ(missing.err,
            "error: cannot read picture \"" + (dir / "none.ppm") + "\": no such file\n");
  EXPECT_FALSE(fs::exists(dir / "never.ppm"));
}

// ---- saving ----

// A PNG decoded by libpng's own simplified reader, as R, G, B bytes.
std::optional<Surface> ReadBackPng(const std::string& file, bool& has_alpha) {
  png_image image{};
  // libpng requires the structure to be zeroed and its version set before the first call.
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return std::nullopt;
  // The file's own format has to be looked at before the next line replaces it with the one wanted
  // for reading.
  has_alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  image.format = PNG_FORMAT_RGB;
  // The size macro works from the format and dimensions, so the buffer can be sized only after the
  // format has been set.
  std::string rgb(PNG_IMAGE_SIZE(image), '\0');
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return std::nullopt;
  Surface picture(static_cast<int>(image.width), static_cast<int>(image.height));
  for (std::size_t i = 0; i < picture.pixel_count(); ++i) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(rgb.data()) + 3 * i;
    picture.Pixels()[i] = PackColour(p[0], p[1], p[2]);
  }
  return picture;
}

TEST(SavePictureFile, WritesEachFormatExactly) {
  TempDir dir;
  const Surface picture = TestPicture(3, 2);
  ASSERT_TRUE(SavePictureFile(picture, dir / "p.ppm").ok());
  // The expected bytes are put together here instead of by the shared PPM helper, so the writer is
  // checked against an independent text.
  std::string expected = "P6\n3 2\n255\n";
  for (ColourWord c : picture.Pixels()) {
    expected +=
        {static_cast<char>(RedOf(c)), static_cast<char>(GreenOf(c)), static_cast<char>(BlueOf(c))};
  }
  EXPECT_EQ(ReadBytes(dir / "p.ppm"), expected);

  // 24-bit, bottom up, rows padded to 4 bytes, 300 dpi.
  std::string bmp = "BM";
  // A row of 3 pixels has 9 bytes and is padded to 12, so two rows take 24 and the file 78 bytes,
  // with the pixels starting at 54.
  AppendLittleEndian(bmp, 54 + 2 * 12);
  AppendLittleEndian(bmp, 0);
  AppendLittleEndian(bmp, 54);
  for (std::uint32_t field : {40u, 3u, 2u}) AppendLittleEndian(bmp, field);
  AppendLittleEndian(bmp, 1, 2);
  AppendLittleEndian(bmp, 24, 2);
  // The second field is the 24 bytes of pixel data. The 11811 is pixels per metre: 300 / 0.0254
  // rounded.
  for (std::uint32_t field : {0u, 24u, 11811u, 11811u, 0u, 0u}) AppendLittleEndian(bmp, field);
  for (const std::string& row : BgrRows(picture, false)) bmp += row + std::string(3, '\0');
  for (const char* name : {"p.bmp", "p.BMP"}) {
    ASSERT_TRUE(SavePictureFile(picture, dir / name).ok()) << name;
    EXPECT_EQ(ReadBytes(dir / name), bmp) << name;
  }

  ASSERT_TRUE(SavePictureFile(picture, dir / "p.png").ok());
  // Starts as true, so the check below passes only if the reader has really reported a file
  // without alpha.
  bool has_alpha = true;
  const std::optional<Surface> back = ReadBackPng(ReadBytes(dir / "p.png"), has_alpha);
  ASSERT_TRUE(back);
  EXPECT_FALSE(has_alpha);
  EXPECT_EQ(*back, picture);
}

// Pictures of a megapixel and more are written on several threads, each its
// own band of rows in its place in the file.
TEST(SavePictureFile, WritesLargePicturesInBands) {
  TempDir dir;
  // The size gives 1,104,303 pixels, just over both a million and 2 to the power of 20. The 1003
  // rows do not divide evenly into 2, 4 or 8 bands.
  const Surface picture = TestPicture(1101, 1003);
  ASSERT_TRUE(SavePictureFile(picture, dir / "big.ppm").ok());
  // A plain comparison inside EXPECT_TRUE keeps a failure from printing megabytes of picture data,
  // as EXPECT_EQ would.
  EXPECT_TRUE(ReadBytes(dir / "big.ppm") == PpmFile(picture));
  ASSERT_TRUE(SavePictureFile(picture, dir / "big.bmp").ok());
  const std::string bmp = ReadBytes(dir / "big.bmp");
  const std::string expected = Bmp24File(picture);
  ASSERT_EQ(bmp.size(), expected.size());
  // The headers differ only in the resolution field: compare the pixels.
  EXPECT_TRUE(bmp.compare(54, std::string::npos, expected, 54) == 0);
}

TEST(SavePictureFile, RefusesWithoutTouchingAnything) {
  TempDir dir;
  const Surface picture(2, 2);
  WriteBytes(dir / "keep.tif", "old");
  fs::create_directory(dir / "folder.png");
  fs::create_symlink("/dev/null", dir / "null.png");
  struct Case {
    std::string path;
    std::string reason;
  };
  const Case cases[] = {
      {dir / "keep.tif", "unknown picture type"},
      {dir / "noext", "unknown picture type"},
      {dir / "folder.png", "it is a folder"},
      {dir / "absent/p.png", "folder \"" + (dir / "absent") + "\" does not exist"},
      {dir / "keep.tif/p.png", "is not a folder"},
      {"/dev/null.png/x.png", "does not exist"},
      {"/proc/tramelle.png", "cannot create a file in folder \"/proc\""},
      {dir / "null.png", "not a regular file"},
  };
  // The start of the message and the reason are checked apart, because the first is the same for
  // all paths and the second differs from case to case.
  for (const Case& c : cases) {
    const Status status = SavePictureFile(picture, c.path);
    const std::string& error = status.english();
    EXPECT_FALSE(status.ok()) << c.path;
    EXPECT_EQ(error.rfind("cannot save " + Quoted(c.path) + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.path << ": " << error;
  }
  EXPECT_EQ(ReadBytes(dir / "keep.tif"), "old");
  // The exact list of names shows that the refused saves left no temporary file and no half-made
  // folder.
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"folder.png", "keep.tif", "null.png"}));
}

TEST(WriteFileSafely, FailedWriteKeepsTheOldFileAndItsPermissions) {
  TempDir dir;
  const std::string path = dir / "out.png";
  WriteBytes(path, "old");
  // The mode differs from the 0644 that new files commonly get, so the permission check further
  // down can tell kept permissions from fresh ones.
  chmod(path.c_str(), 0640);
  // The callback's status decides the outcome. On an error the bytes already given to the sink are
  // dropped, the old file stays, and the callback's own message is passed on.
  const Status status = WriteFileSafely(path, [](ByteSink& sink) {
    sink.Write("partial");
    return Status::Error("disk on fire");
  });
  EXPECT_EQ(status.english(), "disk on fire");
  EXPECT_EQ(ReadBytes(path), "old");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.png"}) << "the temporary must go";

  ASSERT_TRUE(WriteFileSafely(path, [](ByteSink& sink) {
                sink.Write("new");
                return Status::Ok();
              }).ok());
  EXPECT_EQ(ReadBytes(path), "new");
  // The new contents must not bring new permissions with them: the file keeps the 0640 of the one
  // it replaces.
  EXPECT_EQ(fs::status(path).permissions(), fs::perms(0640));
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.png"});
}

TEST(WriteFileSafely, FollowsASymbolicLinkToTheFileItNames) {
  TempDir dir;
  WriteBytes(dir / "real.ppm", "old");
  // The link's target is relative, so it has to be resolved from the folder of the link and not
  // from the working directory.
  fs::create_symlink("real.ppm", dir / "link.ppm");
  ASSERT_TRUE(SavePictureFile(Surface(1, 1), dir / "link.ppm").ok());
  // Putting a new file in the place of the link itself would leave real.ppm with its old bytes and
  // turn the link into a plain file.
  EXPECT_TRUE(fs::is_symlink(dir / "link.ppm"));
  EXPECT_EQ(ReadBytes(dir / "real.ppm"), "P6\n1 1\n255\n\xFF\xFF\xFF");
}

TEST(WriteFileSafely, InterruptionLeavesNoTrace) {
  TempDir dir;
  const std::string path = dir / "out.ppm";
  WriteBytes(path, "old");
  // The statement runs in a child process, so the signal ends only the child. The folder is on
  // disk for both, and the parent can look at what was left.
  EXPECT_EXIT(
      {
        RemoveTemporaryOnInterrupt();
        const Status status = detail::WriteFileSafely(
            path,
            [](ByteSink& sink) {
              sink.Write("partial");
              // The flush pushes the partial bytes out before the signal, so the interruption
              // comes when the write has truly begun.
              sink.Flush();
              // The process must still die of SIGTERM after the cleanup. If it survived the
              // signal, it would leave through std::exit and fail the KilledBySignal check.
              std::raise(SIGTERM);
              return Status::Ok();
            },
            detail::TemporaryKind::kNamed);
        std::exit(status.ok() ? 0 : 1);
      },
      ::testing::KilledBySignal(SIGTERM), "");
  EXPECT_EQ(ReadBytes(path), "old");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.ppm"});
}

TEST(RunCommandLine, ReportsASaveFailureNamingTheFile) {
  TempDir dir;
  const std::string path = dir / "no/such/folder/out.png";
  Result result = RunTool({"--save", path, "--save", dir / "after.png"});
  EXPECT_EQ(result.code, 2);
  // The message must begin with the path as it was given, and the second save must not be tried
  // after the first has failed.
  EXPECT_EQ(result.err.rfind("error: cannot save \"" + path + "\": folder", 0), 0u) << result.err;
  EXPECT_FALSE(fs::exists(dir / "after.png"));
}

// --contact-sheet writes the sheet of the program as it stands and leaves the canvas; a
// sheet that cannot be written stops the run with the file's name.
TEST(RunCommandLine, ContactSheetIsWrittenAndLeavesTheCanvas) {
  TempDir dir;
  const std::string sheet_path = dir / "sheet.ppm";
  const std::string canvas_path = dir / "canvas.ppm";
  Result result = RunTool({"--levels", "2,2,3", "--press", "tile5", "--contact-sheet", sheet_path,
                           "--save", canvas_path});
  ASSERT_EQ(result.code, 0) << result.err;

  PanelState panel;
  Program program(panel);
  // Only the blue box is filled, while the tool sets all three to 2, 2 and 3. The comparison
  // therefore counts on red and green starting at 2.
  panel.SetBoxText(kBlueLevelBox, u"3");
  ASSERT_TRUE(OnCommand(program, kDiagonalTile5Command, 0).ok());
  ReadResult sheet = Loaded(sheet_path);
  ASSERT_TRUE(sheet.picture) << sheet.error;
  // The expected sheet is made from the replayed program after the press, since the tool's sheet
  // shows the program at that point of the run.
  EXPECT_EQ(*sheet.picture, MakeContactSheet(program).picture);
  ReadResult canvas = Loaded(canvas_path);
  ASSERT_TRUE(canvas.picture) << canvas.error;
  // The tool saved its canvas after making the sheet, so equality shows that the many renderings
  // on the sheet did not disturb it.
  EXPECT_EQ(*canvas.picture, program.CanvasSurface);

  const std::string nowhere = dir / "no/such/folder/sheet.png";
  result = RunTool({"--contact-sheet", nowhere, "--save", canvas_path + "2"});
  EXPECT_EQ(result.code, 2);
  EXPECT_NE(result.err.find(nowhere), std::string::npos) << result.err;
  EXPECT_FALSE(fs::exists(canvas_path + "2"));
}

}  // namespace
}  // namespace tramelle::cli
