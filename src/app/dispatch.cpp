/*
 * Routes a control's command to its operation and records what was done. Preset list events go to
 * OnPresetCommand and other ids are looked up in the command table. Both press paths take the
 * settings first, run the row's function and update the program's record only on success.
 */
#include "app/dispatch.h"

#include "app/band_runner.h"
#include "app/control_ids.h"
#include "app/level_boxes.h"
#include "matrix/generators.h"

namespace tramelle {

Status OnCommand(Program& program, int id, int code) {
  if (id == kPresetList) {
    OnPresetCommand(program, code);
    if (code == kSelectionChange) {
      program.Actions.Preset(program.controls.SelectedPreset());
    } else {
      program.Actions.ListEvent();
    }
    return Status::Ok();
  }
  const CommandRow* row = FindCommand(id);
  if (row == nullptr) return Status::Ok();
  // The settings as the command reads them; a refused command is no step of
  // the record, since it changed nothing.
  ActionRecord::Settings settings = ActionRecord::SettingsOf(program.controls, program.LinearLight,
                                                             program.Serpentine, program.Strength);
  Status status = Press(program, *row);
  if (!status.ok()) return status;
  // A view command is recorded as a step too, but CanvasCommand keeps naming the method whose
  // result is being viewed.
  if (!IsViewCommand(id)) program.CanvasCommand = id;
  program.Actions.Press(id, std::move(settings));
  return status;
}

StatusOr<bool> OnGreyPress(Program& program, int id, GreyPlane source, MutableGreyPlane canvas) {
  const CommandRow* row = FindCommand(id);
  if (row == nullptr || row->grey_press == nullptr) return false;
  ActionRecord::Settings settings = ActionRecord::SettingsOf(program.controls, program.LinearLight,
                                                             program.Serpentine, program.Strength);
  StatusOr<bool> pressed = row->grey_press(program, source, canvas);
  // On a plain false nothing is recorded, so the caller can press the colour way without the step
  // appearing twice.
  if (pressed.ok() && *pressed) {
    program.CanvasCommand = id;
    program.Actions.Press(id, std::move(settings));
  }
  return pressed;
}

void OnPresetCommand(Program& program, int code) {
  // Only the box texts change here; the counts follow when the boxes are next read.
  if (code == kSelectionChange) ApplyColourPreset(program.controls);
  BuildIndexMatrix(program.IndexMatrix, program.MatrixWidth, program.BayerBuffers);
}

}  // namespace tramelle
