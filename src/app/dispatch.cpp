#include "app/dispatch.h"

#include "app/control_ids.h"
#include "app/level_boxes.h"
#include "matrix/generators.h"

namespace tramelle {

Status OnCommand(Program& program, int id, int code) {
  if (id == kPresetList) {
    OnPresetCommand(program, code);
    return Status::Ok();
  }
  const CommandRow* row = FindCommand(id);
  if (row == nullptr) return Status::Ok();
  return row->operation(program);
}

void OnPresetCommand(Program& program, int code) {
  if (code == kSelectionChange) ApplyColourPreset(program.controls);
  BuildIndexMatrix(program.IndexMatrix, program.MatrixWidth, program.BayerBuffers);
}

}  // namespace tramelle
