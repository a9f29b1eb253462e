// The record of what the user did, replayed through tramelle-cli's own
// parser and runner from a fresh start, must give the canvas the user sees.
#include "app/action_record.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/control_ids.h"
#include "app/dispatch.h"
#include "app/palette_steps.h"
#include "app/panel_state.h"
#include "app/program.h"
#include "app/source_shaping.h"
#include "cli/run.h"
#include "cli/steps.h"
#include "picture/picture_file.h"
#include "picture_files.h"
#include "temp_dir.h"

namespace tramelle {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// A user session as the window drives the core.
struct Session {
  // The order of these three members matters. They are initialised in the order they are declared,
  // program is built from panel and shaping from program.SourceSurface, so moving one above its
  // source would hand over an object not yet constructed.
  PanelState panel;
  Program program{panel};
  SourceShaping shaping{program.SourceSurface};

  // Typing alone dispatches no command, so the text can take effect only through a later press.
  // That is how a session can type over a box without the first text being used.
  void Box(int id, std::u16string text) { panel.SetBoxText(id, text); }
  // The selection is put in the panel before the notification is sent, so that the handler finds
  // the new preset. A failed ASSERT in these void helpers returns from the helper alone; the
  // session goes on with its next step.
  void Choose(int preset) {
    panel.SelectPreset(preset);
    ASSERT_TRUE(OnCommand(program, kPresetList, kSelectionChange).ok());
  }
  Status Press(int id) { return OnCommand(program, id, kButtonClicked); }
  // The path is entered in the record by this helper and only after the load has succeeded, since
  // a failed ASSERT leaves the function before that line.
  void LoadMatrix(const std::string& path) {
    ASSERT_TRUE(LoadCustomMatrix(program, path).ok());
    program.Actions.MatrixFile(path);
  }
  // The picture passes through shaping before it reaches the program: it is read, shaped with the
  // tone in force, then put in place of the old source. It is recorded last, so a picture that
  // fails at an earlier step leaves no entry from here.
  void Open(const std::string& path) {
    Surface picture;
    const Status status = LoadPictureFile(path, picture);
    ASSERT_TRUE(status.ok()) << status.english();
    shaping.Read(std::move(picture));
    StatusOr<Surface> source = shaping.SourceOf(program.PictureTone, std::nullopt);
    ASSERT_TRUE(source.ok());
    program.ReplacePicture(*std::move(source));
    program.Actions.Picture(path);
  }
  // The size and tone, the canvas's method run again after each.
  void Resize(const ResizeRequest& request) {
    // Read before the resize, so the method pressed again is the one behind the canvas the user
    // had, whatever the resize does to CanvasCommand. With 0 there is no method to repeat and the
    // press is left out.
    const int command = program.CanvasCommand;
    ASSERT_TRUE(ResizeShapedSource(program, shaping, request).ok());
    if (command != 0) {
      ASSERT_TRUE(Press(command).ok());
    }
  }
  void Adjust(const Tone& tone, double strength) {
    const int command = program.CanvasCommand;
    ASSERT_TRUE(SetPictureTone(program, shaping, tone).ok());
    // Tone and strength are both in place before the method runs again, so that one press takes in
    // the two changes.
    program.Strength = strength;
    if (command != 0) {
      ASSERT_TRUE(Press(command).ok());
    }
  }
};

// Runs the replay with a --save at the end and reads the saved canvas back.
Surface Replayed(const ActionRecord& record, const TempDir& dir) {
  // The --save goes after the recorded steps, so it writes the canvas they end with. PPM keeps
  // 8-bit colours exactly, which lets the caller compare for equality. The checks are EXPECT
  // because ASSERT cannot be used in a function that returns a value.
  std::vector<std::string> args = ReplayArguments(record);
  args.emplace_back("--save");
  args.push_back(dir / "replayed.ppm");
  // The views point into the strings of args, so they are made after the last push_back. A later
  // one could move the strings and leave the views dangling.
  const std::vector<std::string_view> views(args.begin(), args.end());
  std::ostringstream out, err;
  EXPECT_EQ(cli::RunCommandLine(views, out, err), cli::kExitOk) << err.str();
  Surface saved;
  const Status status = LoadPictureFile(dir / "replayed.ppm", saved);
  EXPECT_TRUE(status.ok()) << status.english();
  return saved;
}

// `picture` names a picture file, `matrix` a matrix text file.
struct SessionCase {
  const char* what;
  // A plain function pointer, so the lambdas below can capture nothing. Whatever a session needs
  // has to come in through these three parameters.
  void (*play)(Session&, const std::string& picture, const std::string& matrix);
};

const SessionCase kSessions[] = {
    {"boxes typed over and over, then pressed",
     [](Session& s, const std::string&, const std::string&) {
       s.Box(kRedLevelBox, u"9");
       s.Box(kRedLevelBox, u"4");
       s.Box(kMatrixSizeBox, u"16");
       ASSERT_TRUE(s.Press(kOrderedDitherCommand).ok());
       // The size changes between two presses, so the replay must give 16 to the first method and
       // 3 to the second.
       s.Box(kMatrixSizeBox, u"3");
       ASSERT_TRUE(s.Press(kClusterDot8Command).ok());
     }},
    {"a preset over typed boxes, the other weights, views and list events",
     [](Session& s, const std::string&, const std::string&) {
       s.Box(kGreenLevelBox, u"7");
       // The preset is chosen after the green level is typed. A replay that swapped the two could
       // end with the typed 7 in force instead of the preset.
       s.Choose(2);
       s.panel.SetGreenEmphasisOn(false);
       ASSERT_TRUE(s.Press(kMonochromeDitherCommand).ok());
       ASSERT_TRUE(s.Press(kIndexViewCommand).ok());
       ASSERT_TRUE(OnCommand(s.program, kPresetList, kFocusGained).ok());
       ASSERT_TRUE(OnCommand(s.program, kPresetList, kFocusLost).ok());
       ASSERT_TRUE(s.Press(kGreyPictureCommand).ok());
       ASSERT_TRUE(s.Press(kModifiedRandomCommand).ok());
     }},
    {"a refused press and a right click",
     [](Session& s, const std::string&, const std::string&) {
       ASSERT_TRUE(s.Press(kWhiteNoiseCommand).ok());
       s.Box(kBlueLevelBox, u"1");
       // With 1 in the blue box the press is refused. Replayed expects kExitOk, so the record must
       // not let this refusal end the replay.
       ASSERT_FALSE(s.Press(kDiagonalTile8Command).ok());
       ClearCanvas(s.program);
       s.Box(kBlueLevelBox, u"6 it's");  // read as 6
       ASSERT_TRUE(s.Press(kSupercellSelect3Command).ok());
       ASSERT_TRUE(s.Press(kCombiScreenCommand).ok());
     }},
    {"linear light on and off, and a matrix of the user's own",
     [](Session& s, const std::string&, const std::string& matrix) {
       s.program.LinearLight = true;
       ASSERT_TRUE(s.Press(kWhiteNoiseCommand).ok());
       s.LoadMatrix(matrix);
       s.Box(kRedLevelBox, u"6");
       ASSERT_TRUE(s.Press(kCustomMatrixCommand).ok());
       // Switched off again before the last press, so a replay that could only turn linear light
       // on would give another canvas.
       s.program.LinearLight = false;
       ASSERT_TRUE(s.Press(kBlueNoise16Command).ok());
     }},
    {"error diffusion plain, then serpentine, then also in linear light",
     [](Session& s, const std::string&, const std::string&) {
       ASSERT_TRUE(s.Press(kFloydSteinbergCommand).ok());
       s.program.Serpentine = true;
       s.Box(kGreenLevelBox, u"3");
       ASSERT_TRUE(s.Press(kStuckiCommand).ok());
       s.program.LinearLight = true;
       ASSERT_TRUE(s.Press(kSierraCommand).ok());
     }},
    {"a picture of the user's own",
     [](Session& s, const std::string& picture, const std::string&) {
       s.Box(kRedLevelBox, u"5");
       // Pressed before the picture is opened, so the replay has to keep the place of the picture
       // among the presses.
       ASSERT_TRUE(s.Press(kSupercellSelect2Command).ok());
       s.Open(picture);
       ASSERT_TRUE(s.Press(kShowSourceCommand).ok());
       s.Box(kMatrixSizeBox, u"7");
       ASSERT_TRUE(s.Press(kRandomMatrixCommand).ok());
     }},
    {"a picture resized twice, its tone and the strength, then an enlargement",
     [](Session& s, const std::string& picture, const std::string&) {
       s.Open(picture);
       ASSERT_TRUE(s.Press(kOrderedDitherCommand).ok());
       s.Resize({.width = 30, .background = 0});
       s.Adjust({.brightness = 0.2, .gamma = 0.7}, 0.4);
       s.Resize({.width = 20, .height = 20, .background = 0});
       // The enlargement works on the finished canvas and no press follows it, so it must be
       // replayed as a step of its own.
       ASSERT_TRUE(ScaleCanvas(s.program, 2).ok());
     }},
    {"palettes by name and chosen for a picture, mixes, and the level boxes between",
     [](Session& s, const std::string& picture, const std::string&) {
       ASSERT_TRUE(SelectPalette(s.program, "cga16").ok());
       ASSERT_TRUE(s.Press(kOrderedDitherCommand).ok());
       SelectMix(s.program, PaletteMix::kYliluoma);
       ASSERT_TRUE(s.Press(kClusterDot4Command).ok());
       // The palette is chosen from the source before another picture is opened. The record has to
       // hold enough to settle which picture the colours come from when the next method is
       // pressed.
       ASSERT_TRUE(SelectPaletteFromSource(s.program, 5).ok());
       s.Open(picture);
       ASSERT_TRUE(s.Press(kDiagonalTile5Command).ok());
       ASSERT_TRUE(SelectPalette(s.program, "levels").ok());
       ASSERT_TRUE(s.Press(kWhiteNoiseCommand).ok());
       ASSERT_TRUE(SelectPalette(s.program, "zx").ok());
       SelectMix(s.program, PaletteMix::kNearest);
       ASSERT_TRUE(s.Press(kBlueNoise16Command).ok());
     }},
};

TEST(ReplayArguments, GiveTheCanvasOfEverySession) {
  TempDir dir;
  const std::string picture = dir / "own picture's.ppm";  // a blank and a quote in the name
  ASSERT_TRUE(SavePictureFile(testing::TestPicture(41, 27), picture).ok());
  const std::string matrix = dir / "my matrix.txt";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before a session loads it. The text is a 2x2 matrix holding 0 to 3.
  std::ofstream(matrix) << "0 2\n3 1\n";
  for (const SessionCase& c : kSessions) {
    SCOPED_TRACE(c.what);
    // A new Session for each case, so that no box text, palette or recorded action carries over.
    // The files and the directory are shared.
    Session session;
    c.play(session, picture, matrix);
    EXPECT_EQ(Replayed(session.program.Actions, dir), session.program.CanvasSurface);
  }
}

TEST(ReplayArguments, KeepOnlyWhatCanChangeTheCanvas) {
  Session s;
  s.Box(kRedLevelBox, u"9");
  s.Box(kRedLevelBox, u"4");
  ASSERT_TRUE(s.Press(kThresholdViewCommand).ok());
  ASSERT_TRUE(OnCommand(s.program, kPresetList, kFocusGained).ok());
  ASSERT_TRUE(OnCommand(s.program, kPresetList, kListOpened).ok());
  ASSERT_TRUE(s.Press(kOrderedDitherCommand).ok());
  ASSERT_TRUE(s.Press(kOrderedDitherCommand).ok());
  // The 9 typed over is gone, the threshold view leaves no step, and two list events give one
  // --list-event. The red level stands just before the presses that use it. The second press of
  // ordered stays, although it repeats the first.
  const std::vector<std::string> want = {"--list-event", "--red",   "4",      "--press",
                                         "ordered",      "--press", "ordered"};
  EXPECT_EQ(ReplayArguments(s.program.Actions), want);
}

// What a shell makes of the quoted word must be the word itself.
TEST(ShellQuoted, SurvivesTheShell) {
  const std::string words[] = {
      "plain-word_1.png", "",          "two words", "it's",       "$HOME",  "a\\b",
      "`date`",           "new\nline", "*?[]",      "カメラ.png", "--x=1,2"};
  for (const std::string& word : words) {
    // printf with '%s' writes its argument without reading escapes in it and adds no newline, so
    // the output can be compared with the word byte for byte.
    const std::string command = "printf '%s' " + ShellQuoted(word);
    FILE* shell = popen(command.c_str(), "r");
    ASSERT_NE(shell, nullptr);
    std::string got;
    char buffer[256];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, shell)) > 0;) got.append(buffer, n);
    // A quote left open would make the shell fail with a syntax error, which shows here as a
    // status other than 0.
    EXPECT_EQ(pclose(shell), 0);
    EXPECT_EQ(got, word) << ShellQuoted(word);
  }
  // A word made of plain characters comes back without quotes, which the round trip alone would
  // not show.
  EXPECT_EQ(ShellQuoted("plain-word_1.png"), "plain-word_1.png");
}

TEST(Explain, ParsedAndRefusedOutsideThePicture) {
  struct Case {
    const char* arg;
    bool parses;
  };
  // The parser judges only the form: two numbers without sign or blank and nothing after them.
  // Whether the point lies in the picture is left to the run, as the next part checks.
  for (const Case& c :
       {Case{"0,0", true}, Case{"399,12", true}, Case{"4", false}, Case{"-1,2", false},
        Case{"1,", false}, Case{"1,2,3", false}, Case{" 1,2", false}}) {
    const std::vector<std::string_view> args = {"--explain", c.arg};
    EXPECT_EQ(cli::ParseCommandLine(args).ok(), c.parses) << c.arg;
  }
  std::ostringstream out, err;
  // Columns of a 400 pixel wide picture run from 0 to 399, so 400 is the first one outside. The
  // valid 0,0 after it must print nothing either, hence the empty out below.
  const std::vector<std::string_view> outside = {"--press", "ordered",   "--explain",
                                                 "400,0",   "--explain", "0,0"};
  EXPECT_EQ(cli::RunCommandLine(outside, out, err), cli::kExitFailure);
  EXPECT_EQ(err.str(), "error: --explain 400,0 lies outside the 400x400 picture\n");
  EXPECT_EQ(out.str(), "");

  std::ostringstream out2, err2;
  const std::vector<std::string_view> inside = {"--levels", "4,4,4",     "--press",
                                                "tile5",    "--explain", "1,0"};
  EXPECT_EQ(cli::RunCommandLine(inside, out2, err2), cli::kExitOk);
  const std::string line = out2.str();
  // rfind with position 0 can match only at the start, so this checks the beginning of the line
  // and not just that the text occurs somewhere.
  EXPECT_EQ(line.rfind("x=1 y=0 source=", 0), 0u) << line;
  // Step 1 + 1 of the size-5 ramp: 2 * 255 / 6.
  EXPECT_NE(line.find(" method=tile5 threshold=85 red="), std::string::npos) << line;
}

}  // namespace
}  // namespace tramelle
