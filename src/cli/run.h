// Running the steps of a command line on one program.
#pragma once

#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/steps.h"

namespace tramelle::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 2;

// Runs `steps` in order on a fresh program, as right after start-up. The
// views' texts go to `out` as UTF-8, byte for byte; a failing step writes
// `error: ...` to `err` and ends the run: no later step runs. Returns the
// exit code.
int Run(const std::vector<Step>& steps, std::ostream& out, std::ostream& err);
int Run(const std::vector<Step>& steps, const RunOptions& options, std::ostream& out,
        std::ostream& err);
int Run(const std::vector<Step>& steps);

// The warning line for a picture read from `path` ("-": standard input)
// with a colour profile other than sRGB.
std::string ColourProfileWarning(const std::string& path, const std::string& profile);

// The whole tool: reads the step files named with @FILE, parses `args`
// (without the program's name), then prints the usage or runs the steps, on
// each picture of --each in turn. No steps at all is a bad argument.
// Returns the exit code.
// `err_is_terminal` lets a run over many pictures draw its progress bar.
int RunCommandLine(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                   bool err_is_terminal = false);

}  // namespace tramelle::cli
