// Routing of control commands to the operations they start.
#pragma once

#include "app/command_table.h"
#include "app/commands.h"
#include "app/program.h"
#include "base/status.h"
#include "base/status_or.h"
#include "surface/grey_plane.h"

namespace tramelle {

// Runs the operation of control `id`. The notification code matters only to
// the preset list (5002); an id without a row (labels, number boxes, radio
// buttons, unknown ids) does nothing. A refused command changes nothing.
Status OnCommand(Program& program, int id, int code);

// Presses command `id`'s button for a grey picture given as `source`,
// writing `canvas` (CommandRow::grey_press), and keeps the step as OnCommand
// does; the program's surfaces are not read or written. False, nothing
// written, where the command has no grey press or its settings give colours:
// the caller presses the picture's colour words instead.
StatusOr<bool> OnGreyPress(Program& program, int id, GreyPlane source, MutableGreyPlane canvas);

// The preset list's notifications: a selection change rewrites the level boxes
// from the chosen preset; every notification rebuilds IndexMatrix for the
// current MatrixWidth. Nothing is repainted.
void OnPresetCommand(Program& program, int code);

}  // namespace tramelle
