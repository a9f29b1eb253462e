#include "app/dispatch.h"

#include <algorithm>
#include <array>

#include "app/control_ids.h"
#include "dither/tiled.h"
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
    {kGreyPictureCommand, ConvertSourceToGrey},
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
