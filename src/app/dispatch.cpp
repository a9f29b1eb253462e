#include "app/dispatch.h"

#include <algorithm>
#include <array>

#include "app/control_ids.h"
#include "dither/combi_screen.h"
#include "dither/diagonal_tile.h"
#include "dither/modified_random.h"
#include "dither/supercell_select.h"
#include "dither/tiled.h"
#include "dither/white_noise.h"
#include "inspect/matrix_text.h"
#include "inspect/supercell_text.h"
#include "surface/grey.h"

namespace tramelle {
namespace {

constexpr auto kCommandTable = std::to_array<CommandRow>({
    {kOrderedDitherCommand, RunOrderedDither},
    {kMonochromeDitherCommand, RunMonochromeDither},
    {kShowSourceCommand, ShowSourcePicture},
    {kClusterDot4Command, RunClusterDot4},
    {kClusterDot8Command, RunClusterDot8},
    {kRandomMatrixCommand, RunRandomMatrixDither},
    {kSupercellSelect3Command, RunSupercellSelect3},
    {kWhiteNoiseCommand, RunWhiteNoiseDither},
    {kThresholdViewCommand, ShowThresholdMatrix},
    {kGreyPictureCommand, ConvertSourceToGrey},
    {kIndexViewCommand, ShowIndexMatrixDialog},
    {kSupercellSelect2Command, RunSupercellSelect2},
    {kDiagonalTile5Command, RunDiagonalTile5},
    {kDiagonalTile8Command, RunDiagonalTile8},
    {kCombiScreenCommand, RunCombiScreenDither},
    {kSupercellViewCommand, ShowSupercellPattern},
    {kModifiedRandomCommand, DitherModifiedRandom},
});

static_assert(std::ranges::is_sorted(kCommandTable, {}, &CommandRow::id));

}  // namespace

std::span<const CommandRow> CommandTable() { return kCommandTable; }

Status OnCommand(Program& program, int id, int code) {
  if (id == kPresetList) {
    OnPresetCommand(program, code);
    return Status::Ok();
  }
  const auto row = std::ranges::lower_bound(kCommandTable, id, {}, &CommandRow::id);
  if (row == kCommandTable.end() || row->id != id) return Status::Ok();
  return row->operation(program);
}

void OnPresetCommand(Program& program, int code) {
  if (code == kSelectionChange) ApplyColourPreset(program.controls);
  BuildIndexMatrix(program.IndexMatrix, program.MatrixWidth, program.BayerBuffers);
}

Status ShowSourcePicture(Program& program) {
  tramelle::ShowSourcePicture(program.SourceSurface, program.CanvasSurface);
  program.controls.RequestRepaint();
  return Status::Ok();
}

Status ConvertSourceToGrey(Program& program) {
  tramelle::ConvertSourceToGrey(program.SourceSurface, program.CanvasSurface, program.GreenEmphasis);
  program.controls.RequestRepaint();
  return Status::Ok();
}

void ClearCanvas(Program& program) {
  program.CanvasSurface.Fill(kWhite);
  program.controls.RequestRepaint();
}

}  // namespace tramelle
