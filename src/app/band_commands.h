// The presses a run that streams its picture can take, as the command table
// declares them: the methods that render in bands hand over their band
// renderer; the views only show text. Every other command (the source
// picture, the grey conversion, a method without bands) works on the whole
// picture, and a run that presses one is not streamed.
#pragma once

#include "app/program.h"
#include "base/status.h"

namespace tramelle {

enum class PressKind { kRendersInBands, kView, kOther };

PressKind KindOfPress(int command_id);

// Presses rendering command `command_id` for a picture of `extent` that is
// never held whole: everything the press does (the settings read, the press
// recorded, a repaint asked for) but the rendering, and its renderer. A
// refusal changes nothing, as the press's would.
RendererOr PressForBands(Program& program, int command_id, PictureExtent extent);

}  // namespace tramelle
