// Band rendering against whole-picture rendering: every rendering command
// of the table, pressed for bands, leaves the program as its press does and
// hands over a renderer whose bands, however cut, make the press's canvas.
#include "app/band_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "app/control_ids.h"
#include "app/dispatch.h"
#include "app/panel_state.h"
#include "app/program.h"
#include "dither/tiled.h"
#include "matrix/matrix_text_file.h"

namespace tramelle {
namespace {

Surface RandomPicture(int width, int height, std::mt19937& random) {
  Surface picture(width, height);
  for (ColourWord& pixel : picture.Pixels()) pixel = random() & 0x00FFFFFFu;
  return picture;
}

// Renders `source` in bands of the given heights, cycled, from the top, or
// from the bottom band up when the renderer takes any order.
Surface RenderInCutBands(RowBandRenderer& renderer, const Surface& source,
                         std::span<const int> heights, bool bottom_up) {
  Surface canvas(source.width(), source.height());
  std::vector<std::pair<int, int>> bands;
  for (int y = 0, i = 0; y < source.height(); ++i) {
    const int rows =
        std::min(heights[static_cast<std::size_t>(i) % heights.size()], source.height() - y);
    bands.emplace_back(y, rows);
    y += rows;
  }
  if (bottom_up && renderer.AnyOrder()) std::ranges::reverse(bands);
  const auto width = static_cast<std::size_t>(source.width());
  for (const auto& [first, rows] : bands) {
    const std::size_t at = static_cast<std::size_t>(first) * width;
    const std::size_t n = static_cast<std::size_t>(rows) * width;
    renderer.RenderBand(first, rows, source.Pixels().subspan(at, n),
                        canvas.Pixels().subspan(at, n));
  }
  return canvas;
}

struct Setting {
  std::u16string red, green, blue, size;
  bool linear_light;
};

constexpr int kCuts[][4] = {{1, 1, 1, 1}, {7, 2, 5, 3}, {64, 64, 64, 64}};

TEST(BandCommands, BandsMakeThePressesCanvasAndState) {
  const Setting settings[] = {{u"2", u"2", u"2", u"8", false},
                              {u"3", u"5", u"7", u"6", true},
                              {u"256", u"17", u"4", u"3", false}};
  std::mt19937 random(1301);
  // Heights around the tile heights (2, 3, 4, 5, 8, 20 and the matrix
  // sizes), none dividing them all.
  const Surface picture = RandomPicture(29, 43, random);
  for (const CommandRow& row : CommandTable()) {
    if (KindOfPress(row.id) != PressKind::kRendersInBands) continue;
    for (const Setting& setting : settings) {
      for (const auto& cut : kCuts) {
        for (bool bottom_up : {false, true}) {
          const std::string what = std::string(row.cli_name) + " with " + std::to_string(cut[1]) +
                                   "-row bands" + (bottom_up ? " from the bottom" : "");
          PanelState whole_panel, band_panel;
          for (PanelState* panel : {&whole_panel, &band_panel}) {
            panel->SetBoxText(kRedLevelBox, setting.red);
            panel->SetBoxText(kGreenLevelBox, setting.green);
            panel->SetBoxText(kBlueLevelBox, setting.blue);
            panel->SetBoxText(kMatrixSizeBox, setting.size);
          }
          Program whole(whole_panel, picture);
          Program banded(band_panel);  // the photograph: bands never read the source
          whole.LinearLight = banded.LinearLight = setting.linear_light;
          // A 5x3 matrix for custom, of ranks.
          ASSERT_TRUE(
              ParseMatrixText("0 5 10 1 6\n11 2 7 12 3\n8 13 4 9 14", whole.CustomMatrix).ok());
          banded.CustomMatrix = whole.CustomMatrix;
          const Status pressed = OnCommand(whole, row.id, kButtonClicked);
          RendererOr band_pressed =
              PressForBands(banded, row.id, {picture.width(), picture.height()});
          ASSERT_TRUE(pressed.ok()) << what << ": " << pressed.english();
          ASSERT_TRUE(band_pressed.ok()) << what << ": " << band_pressed.status().english();
          ASSERT_NE(*band_pressed, nullptr) << what;

          EXPECT_EQ(RenderInCutBands(**band_pressed, picture, cut, bottom_up), whole.CanvasSurface)
              << what;
          EXPECT_EQ(ReplayArguments(banded.Actions), ReplayArguments(whole.Actions)) << what;
          EXPECT_EQ(banded.CanvasCommand, whole.CanvasCommand) << what;
          EXPECT_EQ(banded.Random.state(), whole.Random.state()) << what;
          EXPECT_EQ(banded.LevelCounts, whole.LevelCounts) << what;
          EXPECT_EQ(banded.MatrixWidth, whole.MatrixWidth) << what;
          EXPECT_EQ(banded.MatrixHeight, whole.MatrixHeight) << what;
          EXPECT_EQ(banded.IndexMatrix, whole.IndexMatrix) << what;
          EXPECT_EQ(banded.ThresholdMatrix, whole.ThresholdMatrix) << what;
          EXPECT_EQ(banded.GreyMode, whole.GreyMode) << what;
          EXPECT_EQ(banded.GreenEmphasis, whole.GreenEmphasis) << what;
          EXPECT_EQ(band_panel.repaint_requests() > 0, whole_panel.repaint_requests() > 0) << what;
        }
      }
    }
  }
}

// Only the rendering commands hand over a renderer; the views change
// neither picture; a refused press hands over nothing.
TEST(BandCommands, KindsMatchWhatThePressesDo) {
  for (const CommandRow& row : CommandTable()) {
    PanelState panel;
    Program program(panel);
    const Surface source = program.SourceSurface;
    const Surface canvas = program.CanvasSurface;
    ASSERT_TRUE(row.operation != nullptr || row.bands != nullptr)
        << row.cli_name << " has no press";
    const PressKind kind = KindOfPress(row.id);
    if (kind == PressKind::kView) {
      ASSERT_TRUE(OnCommand(program, row.id, kButtonClicked).ok()) << row.cli_name;
      EXPECT_EQ(program.SourceSurface, source) << row.cli_name;
      EXPECT_EQ(program.CanvasSurface, canvas) << row.cli_name;
      continue;
    }
    RendererOr pressed = PressForBands(program, row.id, {3, 2});
    if (!pressed.ok()) {
      // Refused (custom, before a matrix is loaded, and every command that
      // needs the whole picture): nothing handed over, nothing changed.
      EXPECT_TRUE(kind == PressKind::kOther || row.cli_name == "custom") << row.cli_name;
      EXPECT_EQ(program.SourceSurface, source) << row.cli_name;
      EXPECT_EQ(program.CanvasSurface, canvas) << row.cli_name;
      continue;
    }
    EXPECT_EQ(*pressed != nullptr, kind == PressKind::kRendersInBands) << row.cli_name;
    EXPECT_EQ(program.SourceSurface, source) << row.cli_name;
    EXPECT_EQ(program.CanvasSurface, canvas) << row.cli_name;
    panel.SetBoxText(kRedLevelBox, u"1");
    EXPECT_FALSE(PressForBands(program, row.id, {3, 2}).ok()) << row.cli_name;
  }
}

// Thresholds outside 0..255 are decided by the tables, in bands as whole.
TEST(BandCommands, TiledBandsDecideThresholdsOutsideAByte) {
  std::mt19937 random(7);
  const Surface picture = RandomPicture(13, 11, random);
  Matrix64 thresholds{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 5; ++j) thresholds[CellIndex(i, j)] = -40 + 37 * (i + 3 * j);
  }
  const TiledParams params{.matrix = {thresholds, 3, 5}, .grey = {true, 1}};
  const ChannelCounts counts{3, 4, 9};
  Surface whole(picture.width(), picture.height());
  RenderTiled(picture, whole, counts, params);
  const std::unique_ptr<RowBandRenderer> bands = MakeTiledBands(counts, params);
  EXPECT_EQ(RenderInCutBands(*bands, picture, kCuts[1], true), whole);
}

}  // namespace
}  // namespace tramelle
