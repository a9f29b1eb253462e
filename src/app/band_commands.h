// The presses a run that streams its picture can take, as the command table
// declares them: the methods that render in bands hand over their band
// renderer when asked (BandRequest); the views only show text. Every other
// command (the source picture, the grey conversion, a method without bands)
// works on the whole picture, and a run that presses one is not streamed.
#pragma once

#include "app/program.h"
#include "base/status.h"

namespace tramelle {

enum class PressKind { kRendersInBands, kView, kOther };

PressKind KindOfPress(int command_id);

// Presses rendering command `command_id` with `request`: everything the
// press does but the rendering, and the renderer in request.renderer. A
// refusal changes nothing, as the press's would.
Status PressForBands(Program& program, int command_id, BandRequest& request);

}  // namespace tramelle
