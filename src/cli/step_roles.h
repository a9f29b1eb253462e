// What each kind of step is to a run that streams its picture: whether a
// run can stream follows from the roles of its steps, as declared here and,
// for presses, in the command table (CommandRow::bands).
#pragma once

#include <vector>

#include "cli/steps.h"

namespace tramelle::cli {

enum class StepRole {
  kSetting,  // changes only what later steps read: boxes, presets, light, ...
  kPicture,  // reads the picture: the source of a streamed run
  kPress,    // a command: a render in bands, a view, or one that needs the whole picture
  kSave,     // writes the canvas: the sink of a streamed run
  kWhole,    // reads or changes the whole picture or canvas, which a streamed run never holds
};

StepRole RoleOf(StepKind kind);

// Whether `steps` can run without holding their picture whole: a picture of
// a named file of a known format first, one press of a method that renders
// in bands, one save to a format written a few rows at a time after it, and
// besides only settings and views.
bool IsStreamingRun(const std::vector<Step>& steps);

}  // namespace tramelle::cli
