/*
 * Maps command ids to the panel's button texts through a fixed table searched from the top.
 */
#include "app/panel_labels.h"

#include <array>

#include "app/control_ids.h"

namespace tramelle {
namespace {

struct LabelRow {
  int command_id;
  std::string_view label;
};

// to_array takes the size from the rows, so a row can be added without changing a count. If an id
// were listed twice, the first row would win.
constexpr auto kPanelLabels = std::to_array<LabelRow>({
    {kOrderedDitherCommand, "ディザリング"},
    {kMonochromeDitherCommand, "単色ディザリング"},
    {kShowSourceCommand, "元画像表示"},
    {kClusterDot4Command, "4×4 cluster dot"},
    {kClusterDot8Command, "8×8 cluster dot"},
    {kRandomMatrixCommand, "Ordered"},
    {kSupercellSelect3Command, "Select 3×3"},
    {kWhiteNoiseCommand, "無作為"},
    {kThresholdViewCommand, "行列確認"},
    {kGreyPictureCommand, "白黒画像変換"},
    {kIndexViewCommand, "簡略形行列確認"},
    {kSupercellSelect2Command, "Select 2×2"},
    {kDiagonalTile5Command, "Dither Tile size=5"},
    {kDiagonalTile8Command, "Dither Tile size=8"},
    {kCombiScreenCommand, "Supercell dithering"},
    {kSupercellViewCommand, "Supercell確認"},
    {kModifiedRandomCommand, "Modified Random"},
});

}  // namespace

// The view points into a string literal, so it stays valid for the whole run and the caller need
// not copy it.
std::string_view PanelLabel(int command_id) {
  for (const LabelRow& row : kPanelLabels) {
    if (row.command_id == command_id) return row.label;
  }
  return {};
}

}  // namespace tramelle
