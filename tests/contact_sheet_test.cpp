#include "app/contact_sheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "app/band_runner.h"
#include "app/command_table.h"
#include "program_fixture.h"
#include "program_snapshot.h"

namespace tramelle {
namespace {

using testing::ProgramTest;

class ContactSheetTest : public ProgramTest {
 protected:
  // The canvas `command` leaves on a copy of the program as it stands.
  Surface RenderedAlone(int command) {
    Program copy(program);
    EXPECT_TRUE(OnCommand(copy, command, 0).ok()) << command;
    return copy.CanvasSurface;
  }

  const SheetCell& CellOf(const ContactSheet& sheet, int command) {
    const auto cell = std::ranges::find(sheet.cells, command, &SheetCell::command_id);
    EXPECT_NE(cell, sheet.cells.end()) << command;
    return *cell;
  }

  static bool PictureIsAt(const ContactSheet& sheet, const SheetCell& cell, const Surface& canvas) {
    for (int y = 0; y < canvas.height(); ++y) {
      for (int x = 0; x < canvas.width(); ++x) {
        if (sheet.picture.Pixel(cell.x + x, cell.y + y) != canvas.Pixel(x, y)) return false;
      }
    }
    return true;
  }
};

TEST_F(ContactSheetTest, HoldsTheSourceThenEveryMethodAndLeavesTheProgramAsItWas) {
  SetLevels(u"2", u"3", u"4");
  SetSize(u"8");
  ASSERT_TRUE(Press(kClusterDot4Command).ok());
  program.Serpentine = true;
  const testing::ProgramSnapshot before(program);
  const auto random_before = program.Random.state();

  const ContactSheet sheet = MakeContactSheet(program);

  std::vector<int> expected = {kShowSourceCommand};
  for (const CommandRow& row : CommandTable()) {
    if (row.kind == CommandKind::kMethod) expected.push_back(row.id);
  }
  std::vector<int> shown;
  for (const SheetCell& cell : sheet.cells) shown.push_back(cell.command_id);
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(testing::ProgramSnapshot(program), before);
  EXPECT_EQ(program.Random.state(), random_before);

  // Each cell is the method's own rendering from the same state, with its score.
  for (int command : {kWhiteNoiseCommand, kModifiedRandomCommand, kFloydSteinbergCommand}) {
    const Surface alone = RenderedAlone(command);
    const SheetCell& cell = CellOf(sheet, command);
    EXPECT_TRUE(PictureIsAt(sheet, cell, alone)) << command;
    EXPECT_FALSE(cell.refused);
    EXPECT_EQ(cell.score.psnr, ScoreCanvas(program.SourceSurface, alone).psnr) << command;
  }
  EXPECT_TRUE(PictureIsAt(sheet, sheet.cells.front(), program.SourceSurface));
}

TEST_F(ContactSheetTest, MarksARefusedMethodAndPicksCellsByPosition) {
  // Too large for the random matrix, rounded by the others; no matrix loaded for custom.
  SetSize(u"99");
  UseFlatPicture(0x00406080, 40, 30);
  const ContactSheet sheet = MakeContactSheet(program);
  for (const SheetCell& cell : sheet.cells) {
    EXPECT_EQ(cell.refused,
              cell.command_id == kRandomMatrixCommand || cell.command_id == kCustomMatrixCommand)
        << cell.command_id;
    // A refused cell keeps the reason its command gave, so that the sheet can say why.
    EXPECT_EQ(cell.refused, !cell.refusal.empty()) << cell.command_id;
    if (cell.command_id == kCustomMatrixCommand) {
      Program pressed(program);
      EXPECT_EQ(cell.refusal,
                tramelle::Press(pressed, *FindCommand(kCustomMatrixCommand)).english());
    }
    EXPECT_EQ(sheet.CommandAt(cell.x + cell.width / 2, cell.y + cell.height / 2), cell.command_id);
    EXPECT_EQ(sheet.CommandAt(cell.x - 1, cell.y), 0) << "the gap left of " << cell.command_id;
    // Some ink in the label band under the picture.
    int ink = 0;
    for (int y = cell.y + 30; y < cell.y + cell.height; ++y) {
      for (int x = cell.x; x < cell.x + cell.width; ++x)
        ink += sheet.picture.Pixel(x, y) == 0x202020;
    }
    EXPECT_GT(ink, 40) << cell.command_id;
  }
}

TEST_F(ContactSheetTest, ShowsTheMiddleOfALargePicture) {
  Surface large(900, 500);
  for (int y = 0; y < 500; ++y) {
    for (int x = 0; x < 900; ++x) large.SetPixel(x, y, PackColour(x % 256, y % 256, 7));
  }
  program.ReplacePicture(large);
  const ContactSheet sheet = MakeContactSheet(program);
  const SheetCell& source = sheet.cells.front();
  EXPECT_EQ(source.width, kSheetCellEdge);
  // The middle 400x400 starts at (250, 50).
  EXPECT_EQ(sheet.picture.Pixel(source.x, source.y), large.Pixel(250, 50));
  EXPECT_EQ(sheet.picture.Pixel(source.x + 399, source.y + 399), large.Pixel(649, 449));
}

// On the photograph at 2 levels per channel, the score of Floyd-Steinberg is above that of
// the 8x8 Bayer matrix even in sRGB, where the brightness every method gets wrong weighs most.
TEST_F(ContactSheetTest, FloydSteinbergScoresAboveBayer8OnThePhotograph) {
  SetSize(u"8");
  const ContactSheet sheet = MakeContactSheet(program);
  const double bayer = CellOf(sheet, kOrderedDitherCommand).score.psnr;
  const double floyd = CellOf(sheet, kFloydSteinbergCommand).score.psnr;
  EXPECT_GT(floyd, bayer);
  EXPECT_GT(CellOf(sheet, kFloydSteinbergCommand).score.ssim,
            CellOf(sheet, kOrderedDitherCommand).score.ssim);
}

// Linear light, on the photograph at 2 levels and matrix size 8: every threshold method
// scores several dB more than on the sRGB values (which come out far too bright from
// afar), Floyd-Steinberg in linear light scores above the 8x8 Bayer matrix, and white
// noise scores lowest of the methods that spread their dots. Two methods score lower by
// design and are left out: the 8x8 cluster dot, whose clumps of 8 pixels a blur of 1.5
// pixels still shows, and the monochrome method, whose grey result gives up the colour.
TEST_F(ContactSheetTest, LinearLightRaisesTheScoresOnThePhotograph) {
  SetSize(u"8");
  const ContactSheet srgb = MakeContactSheet(program);
  program.LinearLight = true;
  const ContactSheet linear = MakeContactSheet(program);
  const auto psnr = [&](const ContactSheet& sheet, int command) {
    return CellOf(sheet, command).score.psnr;
  };
  for (const CommandRow& row : CommandTable()) {
    const bool diffusion = row.id >= kFloydSteinbergCommand && row.id <= kSierraLiteCommand;
    if (row.kind != CommandKind::kMethod || diffusion || CellOf(srgb, row.id).refused) continue;
    EXPECT_GT(psnr(linear, row.id), psnr(srgb, row.id) + 5.0) << row.cli_name;
  }
  EXPECT_GT(psnr(linear, kFloydSteinbergCommand), psnr(linear, kOrderedDitherCommand));
  for (const CommandRow& row : CommandTable()) {
    const bool clumps_or_grey = row.id == kClusterDot8Command || row.id == kMonochromeDitherCommand;
    if (row.kind != CommandKind::kMethod || row.id == kWhiteNoiseCommand || clumps_or_grey ||
        CellOf(linear, row.id).refused) {
      continue;
    }
    EXPECT_LT(psnr(linear, kWhiteNoiseCommand), psnr(linear, row.id)) << row.cli_name;
  }
}

}  // namespace
}  // namespace tramelle
