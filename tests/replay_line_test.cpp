// Copy as command: the line, pasted into a shell after a long use of the
// program, runs the built tramelle-cli and saves exactly the canvas, under a
// name that overwrites nothing.
#include <gtest/gtest.h>
#include <stdio.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "app/action_record.h"
#include "app/commands.h"
#include "app/control_ids.h"
#include "app/dispatch.h"
#include "app/palette_spec.h"
#include "app/palette_steps.h"
#include "app/panel_state.h"
#include "app/program.h"
#include "app/source_shaping.h"
#include "matrix/palette_files.h"
#include "matrix/palette_sources.h"
#include "picture/picture_file.h"
#include "picture_files.h"
#include "temp_dir.h"

namespace tramelle {
namespace {

using testing::TempDir;

// The window's way with pictures: the picture as read kept, the tone and at
// most one resize made of it, the canvas's method run again after either.
struct Session {
  // The order of these three members matters: program is built on panel, and shaping on a member
  // of program, so each must exist before the next.
  PanelState panel;
  Program program{panel};
  SourceShaping shaping{program.SourceSurface};

  // A failed ASSERT leaves only the method it stands in, so the session plays on with the failure
  // recorded. The same holds for the other helpers here, which return void because ASSERT needs
  // it.
  void Press(int id) { ASSERT_TRUE(OnCommand(program, id, kButtonClicked).ok()) << id; }
  void Open(const std::string& path) {
    Surface picture;
    ASSERT_TRUE(LoadPictureFile(path, picture).ok());
    shaping.Read(std::move(picture));
    // The tone set earlier is applied to the new picture, but no resize is: nullopt starts each
    // opened picture at its own size.
    StatusOr<Surface> source = shaping.SourceOf(program.PictureTone, std::nullopt);
    ASSERT_TRUE(source.ok());
    program.ReplacePicture(*std::move(source));
    // ReplacePicture gets only pixels, so the path has to be recorded here for the copied line to
    // name the file.
    program.Actions.Picture(path);
  }
  void RenderAgain(int command) {
    // Zero stands for no method to run again, and nothing is pressed.
    if (command != 0) Press(command);
  }
  void Resize(const ResizeRequest& request) {
    // Read before the source changes, because the call below is handed the whole program and may
    // change the canvas's command with it.
    const int command = program.CanvasCommand;
    ASSERT_TRUE(ResizeShapedSource(program, shaping, request).ok());
    RenderAgain(command);
  }
  void Adjust(const Tone& tone, double strength) {
    const int command = program.CanvasCommand;
    ASSERT_TRUE(SetPictureTone(program, shaping, tone).ok());
    // The strength has to be in place before the method runs again, or the canvas would still show
    // the old one.
    program.Strength = strength;
    RenderAgain(command);
  }
  // Works on the canvas and not on the source, so no method is run again afterwards.
  void Scale(int factor) { ASSERT_TRUE(ScaleCanvas(program, factor).ok()); }
  void Choose(int preset) {
    // OnCommand is told only which list changed, so the choice must be on the panel before the
    // call.
    panel.SelectPreset(preset);
    ASSERT_TRUE(OnCommand(program, kPresetList, kSelectionChange).ok());
  }
};

// Runs `line` in `folder` with tramelle-cli standing for the built one.
int RunInShell(const std::string& line, const TempDir& folder) {
  const std::string name = "tramelle-cli";
  // Searching backwards from position 0 can match only at the very start, so this checks that the
  // line begins with the program's name. That name is then cut off and the path of the built
  // program put in its place.
  EXPECT_EQ(line.rfind(name, 0), 0u) << line;
  // The line saves under a bare file name, so the shell must first change to the folder where the
  // test looks for the result. Errors are sent into the output because popen reads only that.
  const std::string command = "cd '" + folder.path().string() + "' && '" + TRAMELLE_CLI_PATH + "'" +
                              line.substr(name.size()) + " 2>&1";
  FILE* shell = popen(command.c_str(), "r");
  // Callers expect 0, so -1 fails them when no shell could be started.
  if (shell == nullptr) return -1;
  char buffer[256];
  std::string output;
  // Reads until the program closes its output, so that pclose does not wait on a program still
  // blocked on a full pipe.
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, shell)) > 0;) output.append(buffer, n);
  const int status = pclose(shell);
  // A good run prints nothing at all: a mere warning fails the test even when the exit status is
  // 0.
  EXPECT_EQ(output, "") << line;
  return status;
}

// Each session ends on a different kind of canvas, after many steps that no
// longer matter.
struct LongUse {
  const char* what;
  // A plain function pointer, so the lambdas in the table can capture nothing and get the session
  // and all paths as arguments.
  void (*play)(Session&, const std::string& first, const std::string& second,
               const std::string& matrix);
  // Sessions that name a part here must also copy a line with --palette in it, and the others a
  // line without.
  const char* line_holds = "";  // a part of the copied line
};

// A palette file beside the pictures.
std::string PaletteFileBeside(const std::string& picture) {
  // Both the test that writes the file and the session that loads it get the path from here, so
  // the two agree. The space in the name makes the copied line quote it.
  return std::filesystem::path(picture).parent_path() / "three colours.gpl";
}

// Plays many steps and leaves settings behind for the session that follows: the first picture
// open, a custom matrix loaded, linear light and serpentine turned on and green emphasis turned
// off. A session that needs another value has to set it after this call.
void Busy(Session& s, const std::string& first, const std::string& matrix) {
  s.panel.SetBoxText(kRedLevelBox, u"5");
  s.panel.SetBoxText(kMatrixSizeBox, u"16");
  s.Press(kOrderedDitherCommand);
  s.Choose(3);
  s.Press(kWhiteNoiseCommand);
  s.Open(first);
  s.program.LinearLight = true;
  s.Press(kModifiedRandomCommand);
  s.Press(kIndexViewCommand);
  ASSERT_TRUE(LoadCustomMatrix(s.program, matrix).ok());
  // As with pictures, the file is recorded by a call of its own after it has loaded.
  s.program.Actions.MatrixFile(matrix);
  s.Press(kCustomMatrixCommand);
  s.program.Serpentine = true;
  s.Press(kStuckiCommand);
  ClearCanvas(s.program);
  s.program.Actions.RightClick();
  s.panel.SetGreenEmphasisOn(false);
  s.Press(kMonochromeDitherCommand);
  s.Press(kRandomMatrixCommand);
}

const LongUse kLongUses[] = {
    {"ending on error diffusion in linear light",
     [](Session& s, const std::string& first, const std::string& second,
        const std::string& matrix) {
       Busy(s, first, matrix);
       s.Open(second);
       s.panel.SetBoxText(kBlueLevelBox, u"3");
       s.Press(kAtkinsonCommand);
       // A view is pressed after the method, yet the line must still save the program's canvas and
       // hold at most one press.
       s.Press(kThresholdViewCommand);
     }},
    {"ending on the custom matrix",
     [](Session& s, const std::string& first, const std::string& second,
        const std::string& matrix) {
       Busy(s, first, matrix);
       s.Open(second);
       s.Choose(1);
       // The matrix was loaded inside Busy, before the second picture and the preset. Its file
       // must stay in the line although the presses around it are dropped.
       s.Press(kCustomMatrixCommand);
     }},
    {"ending on white noise after a preset",
     [](Session& s, const std::string& first, const std::string&, const std::string& matrix) {
       Busy(s, first, matrix);
       s.Choose(4);
       // Takes back what Busy turned on, so the line has to follow the last value of the setting
       // and not its first.
       s.program.LinearLight = false;
       s.Press(kWhiteNoiseCommand);
     }},
    {"ending on a right click",
     [](Session& s, const std::string& first, const std::string&, const std::string& matrix) {
       Busy(s, first, matrix);
       ClearCanvas(s.program);
       s.program.Actions.RightClick();
     }},
    {"ending on the grey picture",
     [](Session& s, const std::string& first, const std::string& second,
        const std::string& matrix) {
       Busy(s, first, matrix);
       s.Open(second);
       s.Press(kGreyPictureCommand);
     }},
    // The size and tone of the picture.
    {"ending on a resize, then a tone and strength, after a press",
     [](Session& s, const std::string& first, const std::string& second,
        const std::string& matrix) {
       Busy(s, first, matrix);
       s.Open(second);
       s.Press(kOrderedDitherCommand);
       // This and the next step each run the ordered dither again, which must not add presses to
       // the line.
       s.Resize({.width = 20, .height = 12, .fit = Fit::kCover});
       s.Adjust({.brightness = 0.25, .contrast = -0.3}, 0.5);
     }},
    {"a second resize taking the place of the first, the tone set before either",
     [](Session& s, const std::string& first, const std::string&, const std::string& matrix) {
       Busy(s, first, matrix);
       s.Adjust({.gamma = 1.7, .saturation = 0.4}, 1);
       // Gives only a width. Nothing of this resize or its background may reach the final canvas,
       // because the next resize starts again from the picture as read and not from this smaller
       // one.
       s.Resize({.width = 30, .fit = Fit::kContain, .background = PackColour(0x33, 0x66, 0x99)});
       s.program.Serpentine = true;
       s.Press(kFloydSteinbergCommand);
       s.Resize({.width = 40, .height = 17, .fit = Fit::kStretch});
     }},
    {"a tone kept for the next picture, ending on enlargements of the canvas",
     [](Session& s, const std::string& first, const std::string& second,
        const std::string& matrix) {
       Busy(s, first, matrix);
       // Open applies this tone to the second picture too, and the strength of 0.3 is still set
       // when the later press runs.
       s.Adjust({.brightness = -0.2, .saturation = 2.5}, 0.3);
       s.Open(second);
       s.Press(kAtkinsonCommand);
       // Two enlargements follow the press, and the line must give the canvas as it is after both.
       s.Scale(2);
       s.Scale(3);
     }},
    {"the built-in photograph adjusted",
     [](Session& s, const std::string&, const std::string&, const std::string&) {
       // Without Busy or Open, the session works on the picture a new Program starts with, and no
       // picture path has been recorded.
       s.Press(kOrderedDitherCommand);
       s.Adjust({.brightness = 0.1, .contrast = 0.2, .gamma = 0.5}, 0.75);
     }},
    {"a white canvas resized",
     [](Session& s, const std::string& first, const std::string&, const std::string& matrix) {
       Busy(s, first, matrix);
       ClearCanvas(s.program);
       s.program.Actions.RightClick();
       // The canvas was cleared before this, so the line must give a canvas of the new size
       // without bringing back a method from Busy.
       s.Resize({.height = 9, .fit = Fit::kContain, .background = 0});
     }},
    {"a palette chosen for the picture before its resize",
     [](Session& s, const std::string& first, const std::string& second,
        const std::string& matrix) {
       Busy(s, first, matrix);
       s.Open(second);
       // The colours are chosen from the picture at full size. A line puts the resize before the
       // method's settings, so choosing again there would see the small picture, and the colours
       // themselves are written out instead.
       ASSERT_TRUE(SelectPaletteFromSource(s.program, 4).ok());
       s.Resize({.width = 20, .height = 12, .fit = Fit::kCover});
       s.Press(kOrderedDitherCommand);
     },
     " --palette '#"},
    {"a palette chosen for the picture after its resize and tone",
     [](Session& s, const std::string& first, const std::string& second,
        const std::string& matrix) {
       Busy(s, first, matrix);
       s.Open(second);
       s.Resize({.width = 20, .height = 12, .fit = Fit::kCover});
       s.Adjust({.contrast = 0.4}, 1);
       // Here the picture already has its final size and tone, the same state the line has reached
       // when it comes to the palette, so the count of 5 is enough.
       ASSERT_TRUE(SelectPaletteFromSource(s.program, 5).ok());
       s.Press(kFloydSteinbergCommand);
     },
     " --palette-from 5 "},
    // ---- palettes ----
    {"ending on a palette chosen for the first picture, pressed on the second",
     [](Session& s, const std::string& first, const std::string& second,
        const std::string& matrix) {
       Busy(s, first, matrix);
       ASSERT_TRUE(SelectPaletteFromSource(s.program, 6).ok());
       SelectMix(s.program, PaletteMix::kNearest);
       // The palette belongs to the first picture, which the line no longer opens, so it must
       // appear as a list of colours.
       s.Open(second);
       s.Press(kOrderedDitherCommand);
     },
     " --palette '#"},
    {"ending on a palette chosen for the canvas's picture, with a mix",
     [](Session& s, const std::string& first, const std::string& second,
        const std::string& matrix) {
       Busy(s, first, matrix);
       ASSERT_TRUE(SelectPalette(s.program, "gameboy").ok());
       s.Open(second);
       // Replaces the built-in palette chosen above. It comes after Open, so the line can choose
       // the same colours again from the picture it opens.
       ASSERT_TRUE(SelectPaletteFromSource(s.program, 4).ok());
       SelectMix(s.program, PaletteMix::kYliluoma);
       s.Press(kClusterDot4Command);
     },
     " --palette-from 4 --mix yliluoma "},
    {"ending on a palette file, serpentine",
     [](Session& s, const std::string& first, const std::string&, const std::string& matrix) {
       Busy(s, first, matrix);
       ASSERT_TRUE(SelectPalette(s.program, "pico8").ok());
       s.Press(kDiagonalTile8Command);
       SelectMix(s.program, PaletteMix::kNearest);
       // Takes the place of the palette pressed before it. Serpentine is still on from Busy, and
       // the file's name must come out quoted.
       ASSERT_TRUE(SelectPaletteFile(s.program, PaletteFileBeside(first)).ok());
       s.Press(kStuckiCommand);
     },
     "three colours.gpl' "},
    {"ending on the level boxes after a palette",
     [](Session& s, const std::string& first, const std::string&, const std::string& matrix) {
       Busy(s, first, matrix);
       ASSERT_TRUE(SelectPalette(s.program, "eink-bwr").ok());
       SelectMix(s.program, PaletteMix::kYliluoma);
       s.Press(kBlueNoise32Command);
       // Gives up the palette for the level boxes, so no --palette may be left in the line.
       ASSERT_TRUE(SelectPalette(s.program, "levels").ok());
       s.Press(kWhiteNoiseCommand);
     }},
};

TEST(CopyAsCommand, RunsAndSavesTheCanvasAfterALongUse) {
  TempDir files;
  // The space here and the apostrophe in the next name check that the line quotes paths in a way
  // the shell undoes exactly.
  const std::string first = files / "first picture.ppm";
  const std::string second = files / "it's second.ppm";
  ASSERT_TRUE(SavePictureFile(testing::TestPicture(37, 23), first).ok());
  ASSERT_TRUE(SavePictureFile(testing::TestPicture(29, 31), second).ok());
  const std::string matrix = files / "matrix.txt";
  std::ofstream(matrix) << "0 5 2\n3 1 4\n";
  std::ofstream(PaletteFileBeside(first))
      << "GIMP Palette\nName: three\n20 20 40\n250 240 230\n200 60 40 170 70 60\n";
  for (const LongUse& use : kLongUses) {
    SCOPED_TRACE(use.what);
    Session session;
    use.play(session, first, second, matrix);
    // A new folder for each session, apart from the input files, so the first free name is
    // dithered.png every time and the list of names below holds only results.
    TempDir here;
    // The folder given here must be the one the line runs in, because the name to save under is
    // chosen by what that folder already holds.
    const std::string line = CopyAsCommand(session.program.Actions, here.path());
    EXPECT_EQ(line.substr(line.size() - 20), " --save dithered.png") << line;
    EXPECT_NE(line.find(use.line_holds), line.npos) << line;
    // The level boxes need no palette step.
    EXPECT_EQ(*use.line_holds == '\0', line.find("--palette") == line.npos) << line;
    // One press at most: the steps before the canvas's own are dropped.
    const std::vector<std::string> args = ShortestReplayArguments(session.program.Actions);
    EXPECT_LE(std::count(args.begin(), args.end(), "--press"), 1) << line;
    ASSERT_EQ(RunInShell(line, here), 0) << line;
    Surface saved;
    ASSERT_TRUE(LoadPictureFile(here / "dithered.png", saved).ok());
    // Compares the saved file with the canvas pixel by pixel, so a setting that is lost from the
    // line shows up if it changes a single one.
    EXPECT_EQ(saved, session.program.CanvasSurface) << line;
    // Run again, it takes the next free name and leaves the first alone.
    const std::string again = CopyAsCommand(session.program.Actions, here.path());
    EXPECT_EQ(again.substr(again.size() - 22), " --save dithered-2.png") << again;
    ASSERT_EQ(RunInShell(again, here), 0);
    // The numbered name comes first because '-' sorts before '.'.
    EXPECT_EQ(here.Names(), (std::vector<std::string>{"dithered-2.png", "dithered.png"}));
  }
}

// The settings come in the order a reader follows them: the picture and its
// tone and size, then the method's settings and press, then the canvas's
// enlargement.
TEST(CopyAsCommand, NamesSizeAndToneInTheirOrder) {
  TempDir files;
  const std::string path = files / "p.ppm";
  ASSERT_TRUE(SavePictureFile(testing::TestPicture(30, 20), path).ok());
  Session s;
  s.Open(path);
  s.Press(kOrderedDitherCommand);
  // Contrast and gamma are left at their defaults and so do not appear in the list below.
  s.Adjust({.brightness = 0.25, .saturation = 0.5}, 0.5);
  // With no width given, the size is written as x10. The steps are played in another order than
  // the expected one: the press comes first here but nearly last in the line.
  s.Resize({.height = 10, .fit = Fit::kContain, .background = PackColour(255, 0, 0)});
  s.Scale(2);
  EXPECT_EQ(ShortestReplayArguments(s.program.Actions),
            (std::vector<std::string>{"--picture", path, "--brightness", "0.25", "--saturation",
                                      "0.5", "--background", "#ff0000", "--resize", "x10",
                                      "--strength", "0.5", "--press", "ordered", "--scale", "2"}));
}

// A palette chosen for a picture the line no longer opens is written out
// as its colours, which must make it again entry for entry.
TEST(CopyAsCommand, ColourListMakesThePaletteAgain) {
  // Three entries, with black twice and a longer middle row. A list that merged equal colours
  // would come back one entry short.
  const std::string shown_otherwise = "JASC-PAL\n0100\n3\n0 0 0\n255 0 0 180 40 40\n0 0 0\n";
  const Palette palettes[] = {
      BuiltInPalette("websafe").value(),
      ParsePaletteFile("shown.pal", {reinterpret_cast<const std::uint8_t*>(shown_otherwise.data()),
                                     shown_otherwise.size()})
          .value(),
  };
  for (const Palette& palette : palettes) {
    const std::string list = ColourListOf(palette);
    // Reads the text back with the parser for colour lists, so writer and reader must agree on its
    // form.
    const StatusOr<Palette> again = ParseColourList(list, "--palette");
    ASSERT_TRUE(again.ok()) << list << ": " << again.status().english();
    EXPECT_EQ(*again, palette) << list;
  }
}

}  // namespace
}  // namespace tramelle
