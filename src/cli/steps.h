// The command line of tramelle-cli as a plain list of steps.
//
// Every argument is checked before anything runs, so a mistake anywhere on
// the line runs nothing. Box texts are converted from UTF-8 as given; what
// they hold is judged by the commands that read them, not here.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "picture/picture_file.h"

namespace tramelle::cli {

enum class StepKind {
  kPicture,       // --picture FILE: `path`
  kBoxText,       // --levels, --red, --green, --blue, --size: `id` is the box, `text` its text
  kPreset,        // --preset K: `id` is K, 0..4
  kListEvent,     // --list-event: a list notification that does not change the selection
  kWeights,       // --weights: `id` is the radio button, 7001 or 7002
  kPress,         // --press: `id` is a command of the table
  kRightClick,    // --right-click
  kSave,          // --save FILE: `path`; for "-" (standard output) `format` is set
  kMatrixFile,    // --matrix FILE: `path`, loaded for the custom command
  kLight,         // --light: `id` is 1 for linear, 0 for srgb
  kExplain,       // --explain X,Y: the pixel (`x`, `y`)
  kExportMatrix,  // --export-matrix FILE: `path`
  kSerpentine,    // --serpentine on|off: `id` is 1 for on, 0 for off
  kScore,         // --score
  kContactSheet,  // --contact-sheet FILE: `path`
};

struct Step {
  StepKind kind;
  int id = 0;
  std::u16string text{};
  std::string path{};
  int x = 0;
  int y = 0;
  std::optional<PictureFormat> format{};
  friend bool operator==(const Step&, const Step&) = default;
};

// What holds for every step of a run, wherever it stands on the line.
struct RunOptions {
  bool orient = true;                            // --no-orient turns it off
  bool keep_alpha = false;                       // --keep-alpha
  bool quiet = false;                            // --quiet
  int png_compression = kDefaultPngCompression;  // --png-compression
  int jobs = 0;  // --jobs: pictures of --each run at once; 0 for one a core
  friend bool operator==(const RunOptions&, const RunOptions&) = default;
};

struct CommandLine {
  enum class Outcome { kRun, kHelp, kVersion, kBadArgument };
  Outcome outcome = Outcome::kRun;
  std::vector<Step> steps;
  RunOptions options;
  // The pictures after --each, in order; the steps then run once for each.
  std::vector<std::string> each;
  std::optional<PictureFormat> stdout_format;  // --format, for --save -
  std::string error;  // for kBadArgument: what was wrong, naming the argument
};

// Parses the arguments after the program name. --help (or -h) and --version
// end the parse where they stand: they win over anything after them. --each
// takes every argument after it as a picture.
CommandLine ParseCommandLine(std::span<const std::string_view> args);

// Whether `option` takes the next argument as its value.
bool TakesValue(std::string_view option);

// The --help text.
const std::string& UsageText();

// The command id of a --press argument, by name or by number; 0 if neither.
int CommandIdOf(std::string_view name_or_id);

}  // namespace tramelle::cli
