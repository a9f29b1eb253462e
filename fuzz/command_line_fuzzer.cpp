// Command lines: the bytes, split at zero bytes, are the arguments. The
// parser must take or refuse every line, and what it takes must be steps the
// runner can carry out.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "app/command_table.h"
#include "app/control_ids.h"
#include "cli/matrix_file.h"
#include "cli/steps.h"
#include "fuzz_check.h"

namespace {

constexpr std::size_t kMaxArguments = 64;

void CheckStep(const tramelle::cli::Step& step) {
  using namespace tramelle;
  using cli::StepKind;
  switch (step.kind) {
    case StepKind::kPicture:
    case StepKind::kSave:
    case StepKind::kMatrixFile:
    case StepKind::kContactSheet:
      FUZZ_CHECK(!step.path.empty());
      // Standard output takes a picture only of a type named with --format.
      FUZZ_CHECK(step.kind != StepKind::kSave || step.path != "-" || step.format.has_value());
      break;
    case StepKind::kExportMatrix:
      FUZZ_CHECK(MatrixFileFormatOfName(step.path).has_value());
      break;
    case StepKind::kLight:
      FUZZ_CHECK(step.id == 0 || step.id == 1);
      break;
    case StepKind::kBoxText:
      FUZZ_CHECK(step.id >= kRedLevelBox && step.id <= kMatrixSizeBox);
      break;
    case StepKind::kPreset:
      FUZZ_CHECK(step.id >= 0 && step.id <= 4);
      break;
    case StepKind::kWeights:
      FUZZ_CHECK(step.id == kEqualWeightRadio || step.id == kGreenEmphasisRadio);
      break;
    case StepKind::kPress:
      FUZZ_CHECK(FindCommand(step.id) != nullptr);
      break;
    case StepKind::kExplain:
      FUZZ_CHECK(step.x >= 0 && step.y >= 0);
      break;
    case StepKind::kSerpentine:
      FUZZ_CHECK(step.id == 0 || step.id == 1);
      break;
    case StepKind::kListEvent:
    case StepKind::kRightClick:
    case StepKind::kScore:
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tramelle::cli;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> args;
  for (std::size_t start = 0; start <= text.size() && args.size() < kMaxArguments;) {
    const std::size_t end = std::min(text.find('\0', start), text.size());
    args.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  const CommandLine line = ParseCommandLine(args);
  switch (line.outcome) {
    case CommandLine::Outcome::kRun:
      FUZZ_CHECK(line.error.empty());
      for (const Step& step : line.steps) CheckStep(step);
      break;
    case CommandLine::Outcome::kHelp:
      FUZZ_CHECK(line.steps.empty() && !UsageText().empty());
      break;
    case CommandLine::Outcome::kVersion:
      FUZZ_CHECK(line.steps.empty() && line.error.empty());
      break;
    case CommandLine::Outcome::kBadArgument:
      FUZZ_CHECK(line.steps.empty() && !line.error.empty());
      break;
  }
  return 0;
}
