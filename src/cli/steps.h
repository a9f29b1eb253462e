// The command line of tramelle-cli as a plain list of steps.
//
// Every argument is checked before anything runs, so a mistake anywhere on
// the line runs nothing. Box texts are converted from UTF-8 as given; what
// they hold is judged by the commands that read them, not here.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tramelle::cli {

enum class StepKind {
  kPicture,     // --picture FILE: `path`
  kBoxText,     // --levels, --red, --green, --blue, --size: `id` is the box, `text` its text
  kPreset,      // --preset K: `id` is K, 0..4
  kListEvent,   // --list-event: a list notification that does not change the selection
  kWeights,     // --weights: `id` is the radio button, 7001 or 7002
  kPress,       // --press: `id` is a command of the table
  kRightClick,  // --right-click
  kSave,        // --save FILE: `path`
  kMatrixFile,  // --matrix FILE: `path`, loaded for the custom command
  kLight,       // --light: `id` is 1 for linear, 0 for srgb
  kExplain,     // --explain X,Y: the pixel (`x`, `y`)
};

struct Step {
  StepKind kind;
  int id = 0;
  std::u16string text{};
  std::string path{};
  int x = 0;
  int y = 0;
  friend bool operator==(const Step&, const Step&) = default;
};

struct CommandLine {
  enum class Outcome { kRun, kHelp, kVersion, kBadArgument };
  Outcome outcome = Outcome::kRun;
  std::vector<Step> steps;
  std::string error;  // for kBadArgument: what was wrong, naming the argument
};

// Parses the arguments after the program name. --help and --version end the
// parse where they stand: they win over anything after them.
CommandLine ParseCommandLine(std::span<const std::string_view> args);

// The --help text.
const std::string& UsageText();

// The command id of a --press argument, by name or by number; 0 if neither.
int CommandIdOf(std::string_view name_or_id);

}  // namespace tramelle::cli
