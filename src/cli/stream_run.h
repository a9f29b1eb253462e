// Runs that never hold their picture whole.
//
// A run streams when its steps say it can (IsStreamingRun in
// cli/step_roles.h): rows are then decoded, rendered in bands on several
// threads and encoded as they come, by the same renderer the method's press
// runs over a picture held whole (app/band_runner.h), so the saved file is
// the one the whole-picture run writes, byte for byte. A --resize before the
// method resamples the rows on their way to it, and a --scale after it
// enlarges them on their way to the writer (app/shaped_rows.h), with the same
// bands and so the same bytes as the whole-picture steps. Memory does not
// grow with the picture's height, except for a picture that can only be read whole (an
// interlaced PNG, a progressive JPEG, a plain-text PPM, or one to be turned
// as its orientation tag says), which is held as the whole-picture run would
// hold it, within its limits.
//
// A PNG whose colours are known before its rows (a palette, or the grid of
// the level counts) is begun in the layout they give and written as its
// rows are rendered, in one pass (SaveRowsSafely in picture/row_writer.h);
// one whose colours are not is written in the layout chosen from the colours
// of the whole canvas, known only after its last row, so its rows are read
// and rendered twice: once to gather the colours (stopping as soon as there
// are too many for a palette), once to be encoded. A canvas on the grid
// whose colours ask for a narrower layout than it was begun in (a few of the
// grid's colours, or greys where the first rows were not) is read once
// more. Every pass reads the file first opened, never another put in its
// place meanwhile; a file changed in place between them is refused.
//
// A picture's rows are read only while it is saved, so a picture whose data
// is damaged is found out then: the steps before the save have run, and the
// save leaves no file (an existing one stays as it was).
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "app/program.h"
#include "base/status.h"
#include "cli/step_roles.h"
#include "cli/steps.h"

namespace tramelle::cli {

// What a test may do while a streamed save runs.
struct StreamHooks {
  // Between two passes over the rows of a PNG save.
  std::function<void()> between_passes;
};

// Runs the steps of a streaming run on `program`, fresh from start-up; the
// settings and the views go to `run_step`, which runs one step as the
// whole-picture run does. A failing step writes `error: ...` to `err` and
// ends the run. Returns the exit code.
int RunStreaming(const std::vector<Step>& steps, const RunOptions& options, Program& program,
                 const std::function<Status(const Step&)>& run_step, std::ostream& err,
                 const StreamHooks& hooks = {});

}  // namespace tramelle::cli
