#include "app/band_commands.h"

#include "app/command_table.h"

namespace tramelle {

PressKind KindOfPress(int command_id) {
  const CommandRow* row = FindCommand(command_id);
  if (row == nullptr) return PressKind::kOther;
  if (row->bands != nullptr) return PressKind::kRendersInBands;
  return row->kind == CommandKind::kView ? PressKind::kView : PressKind::kOther;
}

RendererOr PressForBands(Program& program, int command_id, PictureExtent extent) {
  const CommandRow* row = FindCommand(command_id);
  if (row == nullptr || row->bands == nullptr)
    return Status::Error("the command does not render in bands");
  // The settings as the command reads them, as OnCommand records them.
  ActionRecord::Settings settings = ActionRecord::SettingsOf(program.controls, program.LinearLight,
                                                             program.Serpentine, program.Strength);
  RendererOr renderer = row->bands(program, extent);
  if (!renderer.ok()) return renderer;
  program.CanvasCommand = command_id;
  program.Actions.Press(command_id, std::move(settings));
  // The canvas shown stands for the rows rendered as they stream.
  program.controls.RequestRepaint();
  return renderer;
}

}  // namespace tramelle
