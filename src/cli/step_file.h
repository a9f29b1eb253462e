// Steps kept in a file and named on the command line as @FILE.
//
// A step file holds one step a line: the option, then after blanks its
// value, which is the rest of the line, blanks inside it and all:
//
//   # four levels of the 8x8 ordered matrix
//   --levels 4,4,4
//   --size 8
//   --press ordered
//   --save out/my picture.png
//
// Blanks around the value are dropped; a value that must keep them, or that
// begins with a double quote, is written in double quotes, inside which \"
// stands for " and \\ for \. Blank lines and lines whose first non-blank
// character is # are skipped. A step file does not name other step files.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tramelle::cli {

// The arguments of a step file's text; `name` is used in the messages.
// Returns what is wrong, naming the file and line, or an empty text.
std::string StepFileArguments(std::string_view text, std::string_view name,
                              std::vector<std::string>& arguments);

// The command line with every @FILE where a step may stand replaced by the
// arguments of that file. Returns what is wrong, or an empty text.
std::string ExpandStepFiles(std::span<const std::string_view> args,
                            std::vector<std::string>& expanded);

// A value as a step file writes it: as it is, or in quotes when it needs
// them.
std::string StepFileValue(std::string_view value);

}  // namespace tramelle::cli
