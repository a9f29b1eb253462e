#include "app/dispatch.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "matrix/generators.h"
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
  ClearCanvas(program);
  EXPECT_TRUE(std::ranges::all_of(program.CanvasSurface.Pixels(),
                                  [](ColourWord c) { return c == kWhite; }));
  ASSERT_TRUE(Press(kShowSourceCommand).ok());
  EXPECT_EQ(program.CanvasSurface, program.SourceSurface);

  // Before any monochrome dithering the grey picture uses equal weights.
  const ColourWord first = program.SourceSurface.Pixel(0, 0);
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
  EXPECT_EQ(program.LevelCounts, (ChannelCounts{2, 2, 2}));
  EXPECT_EQ(program.CanvasSurface, canvas);
  EXPECT_EQ(panel.repaint_requests(), repaints);

  panel.SetBoxText(kBlueLevelBox, u"16");  // an edit after the preset wins
  ASSERT_TRUE(Press(kOrderedDitherCommand).ok());
  EXPECT_EQ(program.LevelCounts, (ChannelCounts{8, 8, 16}));
}

TEST_F(DispatchTest, EveryListNotificationRebuildsTheRanksButOnlyASelectionRewritesTheBoxes) {
  ASSERT_TRUE(Press(kClusterDot8Command).ok());
  const Matrix64 thresholds = program.ThresholdMatrix;
  panel.SelectPreset(4);
  for (int code : {kFocusGained, kFocusLost, kListOpened, kListClosed})
    ASSERT_TRUE(OnCommand(program, kPresetList, code).ok());
  EXPECT_EQ(panel.BoxText(kRedLevelBox), u"2");

  BayerWorkBuffers work{};
  Matrix64 bayer8{};
  BuildIndexMatrix(bayer8, 8, work);
  for (int x = 0; x < 8; ++x) {
    for (int y = 0; y < 8; ++y)
      EXPECT_EQ(program.IndexMatrix[CellIndex(x, y)], bayer8[CellIndex(x, y)]);
  }
  EXPECT_EQ(program.ThresholdMatrix, thresholds);
  EXPECT_EQ(program.MatrixWidth, 8);
}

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
  const Case kCases[] = {
      {{u"1", u"2", u"2"}, "red"},    {{u"2", u"", u"2"}, "green"},
      {{u"2", u"2", u"257"}, "blue"}, {{u"abc", u"2", u"2"}, "red"},
      {{u"2", u"-4", u"2"}, "green"}, {{u"2", u"2", u"99999999999"}, "blue"},
  };
  ASSERT_TRUE(Press(kClusterDot4Command).ok());
  const int repaints = panel.repaint_requests();
  for (const Case& c : kCases) {
    SetLevels(c.levels[0], c.levels[1], c.levels[2]);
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
  EXPECT_EQ(panel.repaint_requests(), repaints);
  EXPECT_TRUE(Press(kShowSourceCommand).ok());  // commands that read no counts still run
}

TEST_F(DispatchTest, RandomMatrixSizesOutsideOneToSixtyFourAreRefused) {
  ASSERT_TRUE(Press(kOrderedDitherCommand).ok());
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
  SetLevels(std::u16string(29, u' ') + u"4", std::u16string(30, u' ') + u"4", u"2");
  const Status status = Press(kOrderedDitherCommand);
  EXPECT_FALSE(status.ok());
  EXPECT_NE(status.english().find("green"), std::string::npos);
  SetLevels(std::u16string(29, u' ') + u"4", u"4", u"4");
  ASSERT_TRUE(Press(kOrderedDitherCommand).ok());
  EXPECT_EQ(program.LevelCounts, (ChannelCounts{4, 4, 4}));
}

}  // namespace
}  // namespace tramelle
