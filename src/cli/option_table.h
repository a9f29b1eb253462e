// Every option and step of tramelle-cli, declared once.
//
// A row carries an option's names, the name of its value, its --help text,
// its parser and, for a step, how it behaves in a run that streams its
// picture. The parser of the command line, --help, the test of the manual
// page and of the bash completion, and the command-line fuzzer read the rows,
// so that an option added here reaches all of them.
#pragma once

#include <span>
#include <string_view>
#include <type_traits>
#include <variant>

#include "base/status.h"
#include "cli/steps.h"

namespace tramelle::cli {

// Where an option stands in --help, and what it is for.
enum class OptionGroup {
  kStep,       // runs where it stands on the line
  kStepFile,   // @FILE: read before the line is parsed (step_file.h)
  kRunOption,  // holds for the whole run, wherever it stands
  kEach,       // --each: the pictures to run the steps on
};

// What an option takes after its name.
enum class OptionValue {
  kNone,           // nothing: a flag
  kOne,            // the next argument, whatever it holds
  kEveryOneAfter,  // every argument after it
};

// How a step behaves in a run that streams its picture.
enum class StreamRole {
  kNotAStep,           // an option of the whole run
  kPicture,            // reads the picture a streamed run starts from
  kSetting,            // changes only what later steps do
  kByCommand,          // a press: the command's row decides (StreamRoleOf)
  kView,               // writes a text from the settings alone
  kResize,             // resamples the picture on its way to the render
  kRender,             // renders the picture in bands
  kEnlarge,            // enlarges the rendered rows on their way to the save
  kSave,               // writes the rendered picture
  kNeedsWholePicture,  // reads or changes the whole picture or canvas
};

// What the bash completion offers after the option.
enum class ValueCompletion {
  kNothing,       // a free text or number
  kChoices,       // the words of `choices`
  kFiles,         // files whose suffix is one of `file_types`, and folders
  kAnyFile,       // every file and folder
  kCommandNames,  // the names of the command table
};

struct OptionRow {
  std::string_view name;          // "--picture"
  std::string_view short_name{};  // "-h", or empty
  std::string_view argument{};    // the value's name in --help ("FILE"), or empty
  OptionValue value = OptionValue::kNone;
  OptionGroup group = OptionGroup::kStep;
  // Adds the option's steps to `line` or sets what it sets; a bad value is
  // refused with a text that names the option and the value. Null for @FILE,
  // which is expanded before the line is parsed.
  Status (*parse)(const OptionRow& row, std::string_view value, CommandLine& line) = nullptr;
  // The variant index of the steps `parse` adds, or -1 for none.
  int makes = -1;
  StreamRole stream = StreamRole::kNotAStep;
  // The lines of --help after the synopsis; ${name} stands for a value of
  // the program (usage_text.cpp lists them). Empty: the row shares the next
  // row's text, and their synopses stand on one line.
  std::string_view help{};
  ValueCompletion completion = ValueCompletion::kNothing;
  std::string_view choices{};     // for kChoices: the values, blank-separated
  std::string_view file_types{};  // for kFiles: the suffixes, blank-separated
};

// The index of step struct T in the Step variant.
template <typename T, std::size_t I = 0>
constexpr int StepIndex() {
  static_assert(I < std::variant_size_v<Step>, "T is not a step");
  if constexpr (std::is_same_v<std::variant_alternative_t<I, Step>, T>) {
    return static_cast<int>(I);
  } else {
    return StepIndex<T, I + 1>();
  }
}

// Every row, in the order --help lists them.
std::span<const OptionRow> OptionRows();

// The row named `name` (long or short), or null.
const OptionRow* FindOption(std::string_view name);

// How `step` behaves in a streamed run: its row's role, with a press
// resolved by its command's row to kRender, kView or kNeedsWholePicture.
StreamRole StreamRoleOf(const Step& step);

}  // namespace tramelle::cli
