#include "app/band_commands.h"

#include "app/command_table.h"
#include "app/control_ids.h"
#include "app/dispatch.h"

namespace tramelle {

PressKind KindOfPress(int command_id) {
  const CommandRow* row = FindCommand(command_id);
  if (row == nullptr) return PressKind::kOther;
  if (row->renders_in_bands) return PressKind::kRendersInBands;
  return row->kind == CommandKind::kView ? PressKind::kView : PressKind::kOther;
}

Status PressForBands(Program& program, int command_id, BandRequest& request) {
  program.band_request = &request;
  Status status = OnCommand(program, command_id, kButtonClicked);
  program.band_request = nullptr;
  return status;
}

}  // namespace tramelle
