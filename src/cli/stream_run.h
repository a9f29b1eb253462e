// Runs that never hold their picture whole.
//
// A run streams when it reads one picture, renders it with one method and
// saves it: its first step is --picture of a file whose name says its
// format, exactly one --press is of a method that renders in bands (the
// command table says which), exactly one --save of a .png, .ppm or .bmp
// comes after that press, and every other step is a setting (the boxes,
// --preset, --list-event, --weights, --matrix, --light) or a press of a
// view (--explain reads the whole picture and canvas, so a run with it does
// not stream). Rows are then decoded, rendered in bands on several threads and
// encoded as they come, in memory that does not grow with the picture, and
// the saved file is the one the whole-picture run writes, byte for byte.
// Every other run, and a picture that can only be read whole (an
// interlaced PNG, a progressive JPEG, a plain-text PPM, or a file that is no
// picture), takes the whole-picture path with its limits.
//
// A picture's rows are read only while it is saved, so a picture whose data
// is damaged is found out then: the steps before the save have run, and the
// save leaves no file (an existing one stays as it was).
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "app/program.h"
#include "cli/steps.h"

namespace tramelle::cli {

bool IsStreamingRun(const std::vector<Step>& steps);

// Runs a streaming run's steps on `program`, fresh from start-up; the
// settings and the views go to `run_step`, which runs one step as the
// whole-picture run does and returns what went wrong, or an empty text.
// Returns the exit code, or nothing, before any step has run, when the
// picture is for the whole-picture path: one that cannot be read a few rows
// at a time, or one whose orientation tag asks for it to be turned.
std::optional<int> RunStreaming(const std::vector<Step>& steps, const RunOptions& options,
                                Program& program,
                                const std::function<std::string(const Step&)>& run_step,
                                std::ostream& err);

}  // namespace tramelle::cli
