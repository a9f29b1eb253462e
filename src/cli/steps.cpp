#include "cli/steps.h"

#include <span>
#include <string_view>
#include <vector>

#include "base/messages.h"
#include "cli/option_table.h"
#include "cli/unknown_step.h"

namespace tramelle::cli {
namespace {

// Gives every save to standard output the type --format names. A --format
// without such a save is refused rather than passed over: a file takes its
// type from its name, and a user who named another type would otherwise
// get a file of a type they did not ask for.
Status SetStdoutFormats(CommandLine& line) {
  const SaveStep* file_save = nullptr;
  bool to_stdout = false;
  for (Step& step : line.steps) {
    SaveStep* save = std::get_if<SaveStep>(&step);
    if (save == nullptr) continue;
    if (save->path != "-") {
      if (file_save == nullptr) file_save = save;
      continue;
    }
    if (!line.stdout_format) {
      return Status::Error(
          "--save - writes standard output and needs the type: --format png, ppm or bmp");
    }
    save->format = line.stdout_format;
    to_stdout = true;
  }
  if (!line.stdout_format || to_stdout) return Status::Ok();
  return Status::Error("--format gives the type of --save - only" +
                       (file_save != nullptr
                            ? "; " + Quoted(file_save->path) + " takes its type from its name"
                            : std::string()));
}

// The text of a row that takes a value and has none.
Status MissingValue(const OptionRow& row) {
  if (row.value == OptionValue::kOne)
    return Status::Error(std::string(row.name) + " needs a value");
  // "PICTURE..." names one "picture".
  std::string one(row.argument.substr(0, row.argument.find('.')));
  for (char& c : one) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return Status::Error(std::string(row.name) + " needs at least one " + one + " after it");
}

// Every name a row answers to, long and short, for the guess at a slip.
std::span<const std::string_view> OptionNames() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> all;
    for (const OptionRow& row : OptionRows()) {
      if (row.parse == nullptr) continue;
      all.push_back(row.name);
      if (!row.short_name.empty()) all.push_back(row.short_name);
    }
    return all;
  }();
  return names;
}

}  // namespace

bool TakesValue(std::string_view option) {
  const OptionRow* row = FindOption(option);
  return row != nullptr && row->value == OptionValue::kOne;
}

StatusOr<CommandLine> ParseCommandLine(std::span<const std::string_view> args) {
  CommandLine result;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const OptionRow* row = FindOption(args[i]);
    if (row == nullptr || row->parse == nullptr)
      return Status::Error(UnknownStepText(args[i], OptionNames()));
    Status status = Status::Ok();
    switch (row->value) {
      case OptionValue::kNone:
        status = row->parse(*row, {}, result);
        break;
      case OptionValue::kOne:
        if (i + 1 == args.size()) return MissingValue(*row);
        status = row->parse(*row, args[++i], result);
        break;
      case OptionValue::kEveryOneAfter:
        if (i + 1 == args.size()) return MissingValue(*row);
        while (status.ok() && ++i < args.size()) status = row->parse(*row, args[i], result);
        break;
    }
    if (!status.ok()) return status;
    // --help and --version end the line where they stand.
    if (result.outcome != CommandLine::Outcome::kRun) {
      result.steps.clear();
      return result;
    }
  }
  if (Status status = SetStdoutFormats(result); !status.ok()) return status;
  return result;
}

}  // namespace tramelle::cli
