// One list of steps run on many pictures: tramelle-cli STEPS... --each PICTURE...
//
// Each picture runs the steps on a program of its own, as if it were
// `tramelle-cli --picture PICTURE STEPS...` with the picture's parts filled
// into every save target (see target_pattern.h). Pictures run side by side,
// one a core or as many as --jobs says, and fewer while large ones would
// hold more than the memory budget (see memory_budget.h); each comes out
// exactly as it would alone. A picture that fails is reported with its
// reason and the others go on; so does one whose views' text cannot be
// written to standard output. Nothing runs when two steps would write the
// same file, or a picture's own file.
#pragma once

#include <iosfwd>

#include "cli/steps.h"

namespace tramelle::cli {

// Runs `line` (with a non-empty `each`); the views' texts go to `out` in the
// order of the pictures, messages and the summary to `err`, with a progress
// bar when `err_is_terminal`. Returns the exit code: kExitOk only when every
// picture succeeded.
int RunEach(const CommandLine& line, std::ostream& out, std::ostream& err, bool err_is_terminal);

}  // namespace tramelle::cli
