// Routing of control commands to the operations they start.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "app/program.h"
#include "app/status.h"

namespace tramelle {

// A command the panel can raise: the button's id and the operation it runs.
// Each operation asks for its own repaint when it changes the canvas.
struct CommandRow {
  int id;
  Status (*operation)(Program&);
};

// Every push-button row, in id order.
std::span<const CommandRow> CommandTable();

// Runs the operation of control `id`. The notification code matters only to
// the preset list (5002); an id without a row (labels, number boxes, radio
// buttons, unknown ids) does nothing. A refused command changes nothing.
Status OnCommand(Program& program, int id, int code);

// The preset list's notifications: a selection change rewrites the level boxes
// from the chosen preset; every notification rebuilds IndexMatrix for the
// current MatrixWidth. Nothing is repainted.
void OnPresetCommand(Program& program, int code);

// Command 6003: the picture on the canvas.
Status ShowSourcePicture(Program& program);
// Command 6010: the picture turned grey for good, with the formula of the last
// monochrome dithering.
Status ConvertSourceToGrey(Program& program);
// A right click on the window's own area: the canvas white again.
void ClearCanvas(Program& program);

}  // namespace tramelle
