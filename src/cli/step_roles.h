// Whether a run can stream its picture, read from the roles of its steps:
// each step's role is declared on its row of the option table
// (cli/option_table.h, StreamRoleOf) and, for a press, by its command's row
// (CommandRow::bands).
#pragma once

#include <vector>

#include "cli/steps.h"

namespace tramelle::cli {

// Whether `steps` can run without holding their picture whole: a picture of
// a named file of a known format other than GIF and WebP first, one press of
// a method that renders in bands, one save to a format written a few rows at
// a time after it, and besides only settings and views, resizes of the
// picture before the method and enlargements of the canvas between it and
// the save.
bool IsStreamingRun(const std::vector<Step>& steps);

}  // namespace tramelle::cli
