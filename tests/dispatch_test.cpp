/*
 * Checks how a command id and a notification code turn into changes of the program, or into a
 * refusal that leaves it as it was. The fixture tests set the panel's boxes, send a command, and
 * compare matrices, counts, canvas and repaints, in several cases through a snapshot taken just
 * before. Loops over the command table carry the same checks to rows added later. The last two
 * tests go through PictureRun instead: one compares a press on a grey plane with a press on the
 * same picture in colour words, the other compares presses on canvases that held different
 * colours.
 */
#include "app/dispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "app/command_table.h"
#include "app/palette_program.h"
#include "app/picture_run.h"
#include "matrix/generators.h"
#include "matrix/palette_sources.h"
#include "program_fixture.h"
#include "program_snapshot.h"
#include "surface/grey.h"

namespace tramelle {
namespace {

using testing::ProgramTest;

using Snapshot = testing::ProgramSnapshot;

class DispatchTest : public ProgramTest {};

TEST_F(DispatchTest, StartsAsAfterStartUp) {
  EXPECT_EQ(program.MatrixWidth, 32);
  EXPECT_EQ(program.MatrixHeight, 32);
  EXPECT_TRUE(std::ranges::all_of(program.IndexMatrix, [](int v) { return v == 0; }));
  EXPECT_TRUE(std::ranges::all_of(program.ThresholdMatrix, [](int v) { return v == 0; }));
  EXPECT_EQ(program.LevelCounts, (ChannelCounts{2, 2, 2}));
  EXPECT_EQ(program.GreenEmphasis, 0);
  EXPECT_TRUE(std::ranges::all_of(program.CanvasSurface.Pixels(),
                                  [](ColourWord c) { return c == kWhite; }));
}

TEST_F(DispatchTest, IdsWithoutARowDoNothing) {
  const Snapshot before(program);
  // One past the id in the table's last row, so this probe moves along when a row is added at the
  // end.
  const int past_the_table = CommandTable().back().id + 1;
  for (int id : {0, 2001, 2002, 2003, 2004, 4000, 4001, 4002, 4003, 7001, 7002, 6000,
                 past_the_table, 65535, -1}) {
    EXPECT_TRUE(OnCommand(program, id, 0).ok());
    EXPECT_EQ(Snapshot(program), before) << id;
  }
  EXPECT_EQ(panel.repaint_requests(), 0);
}

TEST_F(DispatchTest, EveryRowRunsWhateverTheNotificationCodeAndRepaintsOnceUnlessADialog) {
  for (const CommandRow& row : CommandTable()) {
    // A new program for each row keeps one command's state from reaching the next. The small
    // matrix is loaded because the custom method is refused without one.
    PanelState fresh_panel;
    Program fresh(fresh_panel);
    testing::LoadSmallCustomMatrix(fresh);
    ASSERT_TRUE(OnCommand(fresh, row.id, 0x1234).ok()) << row.id;
    const bool dialog = !fresh_panel.dialog_texts().empty();
    EXPECT_EQ(fresh_panel.repaint_requests(), dialog ? 0 : 1) << row.id;
  }
}

TEST_F(DispatchTest, PictureCommandsAndRightClick) {
  ASSERT_TRUE(Press(kShowSourceCommand).ok());
  EXPECT_EQ(program.CanvasSurface, program.SourceSurface);
  // Clearing whitens the canvas but not the source, so the next press can bring the picture back.
  ClearCanvas(program);
  EXPECT_TRUE(std::ranges::all_of(program.CanvasSurface.Pixels(),
                                  [](ColourWord c) { return c == kWhite; }));
  ASSERT_TRUE(Press(kShowSourceCommand).ok());
  EXPECT_EQ(program.CanvasSurface, program.SourceSurface);

  // Before any monochrome dithering the grey picture uses equal weights.
  const ColourWord first = program.SourceSurface.Pixel(0, 0);
  // This press replaces the source itself, which is why the first pixel is read beforehand and why
  // showing the source later gives the grey picture instead of the colours.
  ASSERT_TRUE(Press(kGreyPictureCommand).ok());
  EXPECT_EQ(program.SourceSurface.Pixel(0, 0), GreyColour(GreyLevel(first, 0)));
  EXPECT_EQ(program.CanvasSurface, program.SourceSurface);
  ClearCanvas(program);
  ASSERT_TRUE(Press(kShowSourceCommand).ok());
  EXPECT_EQ(program.SourceSurface.Pixel(0, 0), GreyColour(GreyLevel(first, 0)));
}

TEST_F(DispatchTest, ChoosingAPresetFillsTheBoxesOnly) {
  ASSERT_TRUE(Press(kOrderedDitherCommand).ok());
  const Surface canvas = program.CanvasSurface;
  const int repaints = panel.repaint_requests();
  panel.SelectPreset(2);
  ASSERT_TRUE(OnCommand(program, kPresetList, kSelectionChange).ok());
  EXPECT_EQ(panel.BoxText(kRedLevelBox), u"8");
  EXPECT_EQ(panel.BoxText(kGreenLevelBox), u"8");
  EXPECT_EQ(panel.BoxText(kBlueLevelBox), u"4");
  // The preset's counts wait in the boxes: the program keeps 2, 2, 2 until a method is pressed and
  // reads them.
  EXPECT_EQ(program.LevelCounts, (ChannelCounts{2, 2, 2}));
  EXPECT_EQ(program.CanvasSurface, canvas);
  EXPECT_EQ(panel.repaint_requests(), repaints);

  panel.SetBoxText(kBlueLevelBox, u"16");  // an edit after the preset wins
  ASSERT_TRUE(Press(kOrderedDitherCommand).ok());
  // Red and green come from the preset and blue from the edit, because the press reads the boxes
  // and not the list.
  EXPECT_EQ(program.LevelCounts, (ChannelCounts{8, 8, 16}));
}

TEST_F(DispatchTest, EveryListNotificationRebuildsTheRanksButOnlyASelectionRewritesTheBoxes) {
  ASSERT_TRUE(Press(kClusterDot8Command).ok());
  // Kept to show that the rebuild touches the ranks alone: afterwards the ranks are those of a
  // Bayer matrix while the thresholds are still the cluster dot's.
  const Matrix64 thresholds = program.ThresholdMatrix;
  panel.SelectPreset(4);
  for (int code : {kFocusGained, kFocusLost, kListOpened, kListClosed})
    ASSERT_TRUE(OnCommand(program, kPresetList, code).ok());
  EXPECT_EQ(panel.BoxText(kRedLevelBox), u"2");

  BayerWorkBuffers work{};
  Matrix64 bayer8{};
  // The cluster-dot press left an extent of 8, so the rebuilt ranks must match a Bayer matrix of
  // that size.
  BuildIndexMatrix(bayer8, 8, work);
  for (int x = 0; x < 8; ++x) {
    for (int y = 0; y < 8; ++y)
      EXPECT_EQ(program.IndexMatrix[CellIndex(x, y)], bayer8[CellIndex(x, y)]);
  }
  EXPECT_EQ(program.ThresholdMatrix, thresholds);
  EXPECT_EQ(program.MatrixWidth, 8);
}

// Lists the exceptions instead of the readers, so a command added to the table is expected to
// refuse bad counts unless it is named here.
bool ReadsLevelCounts(int id) {
  constexpr int kOthers[] = {kShowSourceCommand, kGreyPictureCommand, kThresholdViewCommand,
                             kIndexViewCommand, kSupercellViewCommand};
  return std::ranges::find(kOthers, id) == std::end(kOthers);
}

TEST_F(DispatchTest, LevelCountsOutsideTheRangeAreRefusedAndChangeNothing) {
  struct Case {
    const char16_t* levels[3];
    const char* box;  // the box the message must name
  };
  // Covers the nearest values outside the range (1 and 257), an empty box, letters, a negative
  // number and one too large for 32 bits. Each case has one bad box, so there is one right name
  // for the message to give.
  const Case kCases[] = {
      {{u"1", u"2", u"2"}, "red"},    {{u"2", u"", u"2"}, "green"},
      {{u"2", u"2", u"257"}, "blue"}, {{u"abc", u"2", u"2"}, "red"},
      {{u"2", u"-4", u"2"}, "green"}, {{u"2", u"2", u"99999999999"}, "blue"},
  };
  // Gives the program a matrix and a canvas of its own first, so that a refused command that reset
  // them would show.
  ASSERT_TRUE(Press(kClusterDot4Command).ok());
  const int repaints = panel.repaint_requests();
  for (const Case& c : kCases) {
    SetLevels(c.levels[0], c.levels[1], c.levels[2]);
    // Taken after the boxes are set and before the loop, so every refusal is held against the same
    // state and a small change cannot build up from row to row.
    const Snapshot before(program);
    for (const CommandRow& row : CommandTable()) {
      if (!ReadsLevelCounts(row.id)) continue;
      const Status status = OnCommand(program, row.id, 0);
      ASSERT_FALSE(status.ok()) << "command " << row.id;
      EXPECT_NE(status.english().find(std::string(c.box) + " level count"), std::string::npos)
          << status.english();
      EXPECT_NE(status.english().find("2 to 256"), std::string::npos) << status.english();
      EXPECT_NE(status.japanese().find("2～256"), std::string::npos) << status.japanese();
      EXPECT_EQ(Snapshot(program), before) << "command " << row.id;
    }
  }
  // No refusal may ask for a repaint, since nothing on the canvas has changed.
  EXPECT_EQ(panel.repaint_requests(), repaints);
  EXPECT_TRUE(Press(kShowSourceCommand).ok());  // commands that read no counts still run
}

TEST_F(DispatchTest, RandomMatrixSizesOutsideOneToSixtyFourAreRefused) {
  ASSERT_TRUE(Press(kOrderedDitherCommand).ok());
  // 0 and 65 are the nearest values outside the range, while the empty box and the letters hold no
  // number at all.
  for (const char16_t* size : {u"0", u"", u"abc", u"65", u"1000", u"-3"}) {
    SetSize(size);
    const Snapshot before(program);
    const Status status = Press(kRandomMatrixCommand);
    EXPECT_FALSE(status.ok());
    EXPECT_NE(status.english().find("1 to 64"), std::string::npos) << status.english();
    EXPECT_EQ(Snapshot(program), before);
  }
}

TEST_F(DispatchTest, BoxesAreReadUpToThirtyCharacters) {
  // Red's digit is the 30th character and is still read. Green's is the 31st and is cut off, which
  // leaves only blanks and a refusal that names green.
  SetLevels(std::u16string(29, u' ') + u"4", std::u16string(30, u' ') + u"4", u"2");
  const Status status = Press(kOrderedDitherCommand);
  EXPECT_FALSE(status.ok());
  EXPECT_NE(status.english().find("green"), std::string::npos);
  SetLevels(std::u16string(29, u' ') + u"4", u"4", u"4");
  ASSERT_TRUE(Press(kOrderedDitherCommand).ok());
  EXPECT_EQ(program.LevelCounts, (ChannelCounts{4, 4, 4}));
}

// A grey picture, 37 x 21, as a plane and as colour words.
struct GreyFixture {
  static constexpr int kWidth = 37;
  static constexpr int kHeight = 21;
  std::vector<std::uint8_t> plane;
  Surface words{kWidth, kHeight};
  GreyFixture() : plane(static_cast<std::size_t>(kWidth) * kHeight) {
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        // The remainder keeps the value within a byte: pixel (10, 20) gives 70 + 260 = 330, stored
        // as 74.
        const auto v = static_cast<std::uint8_t>((x * 7 + y * 13) % 256);
        plane[static_cast<std::size_t>(y * kWidth + x)] = v;
        words.SetPixel(x, y, GreyColour(v));
      }
    }
  }
  // Points into `plane`, so the result is valid only while the fixture lives. The rows lie end to
  // end without padding, hence kWidth twice.
  GreyPlane Plane() const { return {plane.data(), kWidth, kWidth, kHeight}; }
};

// Every command with a grey press writes the grey picture's plane as its press of the
// picture's colour words comes out, and keeps the step; with settings that give colours (a
// palette, level counts that differ) it answers false and writes nothing; a bad level box is
// refused as the press refuses it. A command without one answers false.
TEST(GreyPressTest, GivesThePressOfTheColourWordsOrAnswersFalse) {
  const GreyFixture grey;
  const std::size_t size = grey.plane.size();
  // Counts the comparisons really made, so that the test cannot pass with no grey press in the
  // table.
  int presses = 0;
  for (const CommandRow& row : CommandTable()) {
    if (row.kind != CommandKind::kMethod) continue;
    for (const char16_t* levels : {u"2", u"5"}) {
      PictureRun colour(grey.words);
      colour.Apply({.boxes = {levels, levels, levels, u"4"}, .serpentine = true});
      if (!colour.Press(row.id).ok()) {  // the custom method, without a matrix
        EXPECT_EQ(row.grey_press, nullptr) << row.cli_name;
        continue;
      }
      PictureRun run(PictureRun::NoPicture::kForGreyPresses);
      run.Apply({.boxes = {levels, levels, levels, u"4"}, .serpentine = true});
      // Filled with 7 beforehand, so that a press that answers false and yet writes is caught.
      std::vector<std::uint8_t> out(size, 7);
      const StatusOr<bool> pressed = run.PressGrey(
          row.id, grey.Plane(),
          {out.data(), GreyFixture::kWidth, GreyFixture::kWidth, GreyFixture::kHeight});
      ASSERT_TRUE(pressed.ok()) << row.cli_name;
      // The answer must agree with the table: true exactly when the row has a grey press.
      ASSERT_EQ(*pressed, row.grey_press != nullptr) << row.cli_name;
      if (!*pressed) {
        EXPECT_EQ(out, std::vector<std::uint8_t>(size, 7)) << row.cli_name;
        continue;
      }
      ++presses;
      Surface from_plane(GreyFixture::kWidth, GreyFixture::kHeight);
      // Turns the plane back into colour words, the only form in which it can be compared with the
      // canvas of the colour press.
      for (std::size_t i = 0; i < size; ++i) from_plane.Pixels()[i] = GreyColour(out[i]);
      EXPECT_EQ(from_plane, colour.program().CanvasSurface) << row.cli_name;
      EXPECT_EQ(run.program().CanvasCommand, row.id);
      // Both runs must also record the same steps, so that a replay does not depend on which kind
      // of press made the picture.
      EXPECT_EQ(ReplayArguments(run.program().Actions), ReplayArguments(colour.program().Actions))
          << row.cli_name;
    }
  }
  ASSERT_GT(presses, 0);

  struct Refusal {
    const char* name;
    std::array<std::u16string, 4> boxes;
    bool palette;
    bool ok;
  };
  // The first two are valid settings that call for colours, so the status is ok and the answer
  // false. Only the last, whose green box holds no number, is an error.
  const Refusal kColours[] = {
      {"levels that differ", {u"2", u"3", u"2", u"4"}, false, true},
      {"a palette", {u"2", u"2", u"2", u"4"}, true, true},
      {"a bad level box", {u"2", u"x", u"2", u"4"}, false, false},
  };
  for (const Refusal& refusal : kColours) {
    PictureRun run(PictureRun::NoPicture::kForGreyPresses);
    run.Apply({.boxes = refusal.boxes});
    if (refusal.palette) SetPalette(run.program(), *BuiltInPalette("gameboy"));
    std::vector<std::uint8_t> out(size, 7);
    const StatusOr<bool> pressed =
        run.PressGrey(kFloydSteinbergCommand, grey.Plane(),
                      {out.data(), GreyFixture::kWidth, GreyFixture::kWidth, GreyFixture::kHeight});
    ASSERT_EQ(pressed.ok(), refusal.ok) << refusal.name;
    if (pressed.ok()) {
      EXPECT_FALSE(*pressed) << refusal.name;
    }
    EXPECT_EQ(out, std::vector<std::uint8_t>(size, 7)) << refusal.name;
    // Stays 0, so a press that wrote nothing is not recorded as the one behind the canvas.
    EXPECT_EQ(run.program().CanvasCommand, 0) << refusal.name;
  }
}

// A method marked as writing every pixel comes out the same whatever the canvas held before
// its press: with level counts alike and apart, serpentine rows, linear light, and a palette.
TEST(WritesEveryPixelTest, APressOverwritesWhateverTheCanvasHeld) {
  Surface picture(45, 23);
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      // Red reaches 44 * 5 = 220 and green 22 * 11 = 242, so only blue, which would reach 374,
      // needs the remainder.
      picture.SetPixel(x, y, PackColour(x * 5, y * 11, (x * 7 + y * 3) % 256));
    }
  }
  struct Settings {
    const char* name;
    ActionRecord::Settings panel;
    const char* palette;
  };
  const Settings kSettings[] = {
      {"two levels", {.boxes = {u"2", u"2", u"2", u"4"}}, nullptr},
      {"levels apart, serpentine, linear",
       {.boxes = {u"3", u"5", u"7", u"8"}, .linear_light = true, .serpentine = true},
       nullptr},
      {"a palette", {.boxes = {u"2", u"2", u"2", u"4"}}, "gameboy"},
  };
  int marked = 0;
  for (const CommandRow& row : CommandTable()) {
    if (row.kind != CommandKind::kMethod || !row.writes_every_pixel) continue;
    ++marked;
    for (const Settings& settings : kSettings) {
      std::array<Surface, 2> results;
      // The two colours differ in each of their three bytes, so a pixel left unwritten, or even
      // one channel of it, makes the two results differ.
      constexpr std::array<ColourWord, 2> kBefore = {0x123456, 0xFEDCBA};
      for (std::size_t i = 0; i < kBefore.size(); ++i) {
        // Built anew in each round because it is moved into the run.
        Surface canvas(picture.width(), picture.height());
        canvas.Fill(kBefore[i]);
        // The run must take the filled canvas as it stands. If it were cleared first, both rounds
        // would start alike and their equality would prove nothing.
        PictureRun run(picture, std::move(canvas), Program::CanvasAsGiven::kYes);
        run.Apply(settings.panel);
        if (settings.palette != nullptr) {
          SetPalette(run.program(), *BuiltInPalette(settings.palette));
        }
        if (row.id == kCustomMatrixCommand) {
          ASSERT_TRUE(run.UseMatrixText("0 2\n3 1\n").ok());
        }
        ASSERT_TRUE(run.Press(row.id).ok()) << row.cli_name << ", " << settings.name;
        // The canvas is moved out because the run ends with this round, while the comparison comes
        // after both.
        results[i] = std::move(run.program().CanvasSurface);
      }
      EXPECT_EQ(results[0], results[1]) << row.cli_name << ", " << settings.name;
    }
  }
  // Fails when no method carries the mark, as the loop would then have compared nothing.
  ASSERT_GT(marked, 0);
}

}  // namespace
}  // namespace tramelle
