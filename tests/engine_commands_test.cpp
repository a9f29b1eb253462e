// What every engine command of this group shares: refusal of bad level
// counts, repeatable images, one repaint, and the matrix store left alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "app/dispatch.h"
#include "app/level_boxes.h"
#include "plain_forms.h"
#include "program_fixture.h"

namespace tramelle {
namespace {

using testing::ProgramTest;

// Refusal and repeatability are tested over this whole list. The two supercell commands are
// missing from the shorter list below, so the store test does not run them.
constexpr int kEngineCommands[] = {
    kSupercellSelect3Command, kWhiteNoiseCommand,  kSupercellSelect2Command, kDiagonalTile5Command,
    kDiagonalTile8Command,    kCombiScreenCommand, kModifiedRandomCommand,
};

// Engines that neither read nor write any part of the matrix store.
constexpr int kMatrixFreeCommands[] = {
    kWhiteNoiseCommand,  kDiagonalTile5Command,  kDiagonalTile8Command,
    kCombiScreenCommand, kModifiedRandomCommand,
};

// All four fields take part in the defaulted comparison, so a change of width or height alone
// still counts as a change when both matrices are equal.
struct StoreSnapshot {
  Matrix64 index;
  Matrix64 thresholds;
  int width;
  int height;
  bool operator==(const StoreSnapshot&) const = default;
};

class EngineCommandsTest : public ProgramTest {
 protected:
  StoreSnapshot Store() const {
    return {program.IndexMatrix, program.ThresholdMatrix, program.MatrixWidth,
            program.MatrixHeight};
  }
};

// 1 and 257 lie just outside the range 2..256; the other texts are zero, empty, not a number, and
// too large for a 32-bit int. Each is tried in one box at a time.
TEST_F(EngineCommandsTest, BadLevelCountsAreRefusedAndChangeNothing) {
  const std::u16string kBadCounts[] = {u"1", u"0", u"257", u"", u"abc", u"99999999999"};
  SetLevels(u"4", u"4", u"4");
  ASSERT_TRUE(Press(kModifiedRandomCommand).ok());  // something in every piece of state
  for (const std::u16string& bad : kBadCounts) {
    for (int box : {kRedLevelBox, kGreenLevelBox, kBlueLevelBox}) {
      // The other two boxes hold valid counts, so the refusal must come from the one bad box. 3,
      // 5, 7 also differ from the 4, 4, 4 of the earlier run, so a command that stored the good
      // counts before checking would show up in LevelCounts.
      SetLevels(u"3", u"5", u"7");
      panel.SetBoxText(box, bad);
      // The expected message comes from the checker itself, run on the same boxes, so the test
      // holds no wording of its own.
      const Status expected = CheckLevelBoxes(panel);
      ASSERT_FALSE(expected.ok());
      for (int command : kEngineCommands) {
        // The state is recorded again for each command, so damage done by one is not reported
        // against the next.
        const Surface canvas = program.CanvasSurface;
        const StoreSnapshot store = Store();
        const ChannelCounts counts = program.LevelCounts;
        const auto field = program.ThresholdField;
        // Comparing the state catches a command that seeds or draws before it has checked the
        // boxes.
        const std::uint32_t random_state = program.Random.state();
        const int repaints = panel.repaint_requests();

        const Status status = Press(command);
        EXPECT_FALSE(status.ok()) << "command " << command;
        EXPECT_EQ(status.english(), expected.english()) << "command " << command;
        EXPECT_EQ(status.japanese(), expected.japanese()) << "command " << command;
        EXPECT_EQ(program.CanvasSurface, canvas) << "command " << command;
        EXPECT_TRUE(Store() == store) << "command " << command;
        EXPECT_EQ(program.LevelCounts, counts) << "command " << command;
        EXPECT_EQ(program.ThresholdField, field) << "command " << command;
        EXPECT_EQ(program.Random.state(), random_state) << "command " << command;
        EXPECT_EQ(panel.repaint_requests(), repaints) << "command " << command;
      }
    }
  }
}

TEST_F(EngineCommandsTest, EachRunRepaintsOnceAndRepeatsItsImage) {
  SetLevels(u"8", u"8", u"4");
  for (int command : kEngineCommands) {
    const int repaints = panel.repaint_requests();
    ASSERT_TRUE(Press(command).ok()) << "command " << command;
    EXPECT_EQ(panel.repaint_requests(), repaints + 1) << "command " << command;
    EXPECT_EQ(program.LevelCounts, (ChannelCounts{8, 8, 4})) << "command " << command;
    const Surface first = program.CanvasSurface;
    // The list includes the command itself, so it runs again among the others. Any image, count or
    // random state they leave behind must not affect the repeat.
    for (int other : kEngineCommands) ASSERT_TRUE(Press(other).ok());
    // This changes the matrix store too, so an engine whose image depended on what was left there
    // would give a different picture.
    ASSERT_TRUE(Press(kRandomMatrixCommand).ok());
    ASSERT_TRUE(Press(command).ok());
    EXPECT_EQ(program.CanvasSurface, first) << "command " << command;
    // A command that merely copied the source would pass the repeat check, so the image must also
    // differ from the source.
    EXPECT_NE(program.CanvasSurface, program.SourceSurface) << "command " << command;
  }
}

TEST_F(EngineCommandsTest, MatrixFreeEnginesLeaveTheStore) {
  SetSize(u"8");
  ASSERT_TRUE(Press(kOrderedDitherCommand).ok());
  ASSERT_TRUE(Press(kRandomMatrixCommand).ok());  // ranks and thresholds now differ
  // One snapshot serves the whole loop: the store must still equal it after each command, so
  // changes cannot build up unnoticed.
  const StoreSnapshot store = Store();
  const Surface source = program.SourceSurface;
  for (int command : kMatrixFreeCommands) {
    ASSERT_TRUE(Press(command).ok());
    EXPECT_TRUE(Store() == store) << "command " << command;
    EXPECT_EQ(program.SourceSurface, source) << "command " << command;
    EXPECT_EQ(program.GreyMode, 0) << "command " << command;
  }
}

TEST_F(EngineCommandsTest, EveryCommandIdHasARow) {
  // The ids must run without a gap from the first constant to the last; a new id inside the range
  // needs a row in the table and must succeed with the boxes as the fixture sets them up.
  for (int id = kOrderedDitherCommand; id <= kModifiedRandomCommand; ++id) {
    EXPECT_TRUE(
        std::ranges::any_of(CommandTable(), [id](const CommandRow& row) { return row.id == id; }))
        << "command " << id;
    EXPECT_TRUE(Press(id).ok()) << "command " << id;
  }
}

// Every engine that has a plain form, on the photograph at each reference
// count: the command's canvas equals the method written out pixel by pixel.
TEST_F(EngineCommandsTest, MatchPlainFormsOnThePhotograph) {
  using PlainForm = std::function<Surface(const Surface&, const ChannelCounts&)>;
  struct Case {
    int command;
    PlainForm plain;
  };
  // The lambdas fix the matrix set and size, or the tile size, so that every plain form fits the
  // one signature.
  const Case kCases[] = {
      {kSupercellSelect3Command,
       [](const Surface& s, const ChannelCounts& c) {
         return testing::PlainSupercellSelect(s, c, kSupercellMatrices3, 3);
       }},
      {kSupercellSelect2Command,
       [](const Surface& s, const ChannelCounts& c) {
         return testing::PlainSupercellSelect(s, c, kSupercellMatrices2, 2);
       }},
      {kWhiteNoiseCommand, testing::PlainWhiteNoise},
      {kDiagonalTile5Command,
       [](const Surface& s, const ChannelCounts& c) {
         return testing::PlainDiagonalTile(s, c, 5);
       }},
      {kDiagonalTile8Command,
       [](const Surface& s, const ChannelCounts& c) {
         return testing::PlainDiagonalTile(s, c, 8);
       }},
      {kCombiScreenCommand, testing::PlainCombiScreen},
      {kModifiedRandomCommand, testing::PlainModifiedRandom},
  };
  for (const ChannelCounts& counts : testing::kReferenceCounts) {
    // The counts go in as text, so the reading of the boxes is tested along with the engine.
    SetLevels(testing::Decimal(counts.red), testing::Decimal(counts.green),
              testing::Decimal(counts.blue));
    for (const Case& c : kCases) {
      ASSERT_TRUE(Press(c.command).ok());
      // The plain form reads the source after the command has run, and the counts come from the
      // table rather than from the program.
      EXPECT_EQ(program.CanvasSurface, c.plain(program.SourceSurface, counts))
          << "command " << c.command << " with " << counts.red << ", " << counts.green << ", "
          << counts.blue;
    }
  }
}

}  // namespace
}  // namespace tramelle
