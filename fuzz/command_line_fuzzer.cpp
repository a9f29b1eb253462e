// Command lines: the bytes, split at zero bytes, are the arguments; an
// argument of one byte below 0x20 stands for an option name of the option
// rows, so that every option is a byte away. The parser must take or refuse
// every line, and what it takes must be steps the runner can carry out.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

#include "app/command_table.h"
#include "app/control_ids.h"
#include "app/palette_program.h"
#include "app/palette_spec.h"
#include "cli/matrix_file.h"
#include "cli/option_table.h"
#include "cli/steps.h"
#include "fuzz_check.h"
#include "matrix/palette_choice.h"

namespace {

constexpr std::size_t kMaxArguments = 64;

// Every name of every option row, long and short.
const std::vector<std::string_view>& OptionNames() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> all;
    for (const tramelle::cli::OptionRow& row : tramelle::cli::OptionRows()) {
      all.push_back(row.name);
      if (!row.short_name.empty()) all.push_back(row.short_name);
    }
    return all;
  }();
  return names;
}

std::string_view Argument(std::string_view bytes) {
  if (bytes.size() != 1 || static_cast<unsigned char>(bytes[0]) >= 0x20) return bytes;
  return OptionNames()[static_cast<unsigned char>(bytes[0]) % OptionNames().size()];
}

void CheckStep(const tramelle::cli::Step& step) {
  using namespace tramelle;
  using namespace tramelle::cli;
  std::visit(
      Overloaded{
          [](const PictureStep& picture) { FUZZ_CHECK(!picture.path.empty()); },
          [](const SaveStep& save) {
            FUZZ_CHECK(!save.path.empty());
            // Standard output takes a picture only of a type named with --format.
            FUZZ_CHECK(save.path != "-" || save.format.has_value());
          },
          [](const MatrixFileStep& matrix) { FUZZ_CHECK(!matrix.path.empty()); },
          [](const ContactSheetStep& sheet) { FUZZ_CHECK(!sheet.path.empty()); },
          [](const ExportMatrixStep& exported) {
            FUZZ_CHECK(MatrixFileFormatOfName(exported.path).has_value());
          },
          [](const BoxTextStep& box) {
            FUZZ_CHECK(box.box_id >= kRedLevelBox && box.box_id <= kMatrixSizeBox);
          },
          [](const PresetStep& preset) { FUZZ_CHECK(preset.index >= 0 && preset.index <= 4); },
          [](const WeightsStep& weights) {
            FUZZ_CHECK(weights.radio == kEqualWeightRadio || weights.radio == kGreenEmphasisRadio);
          },
          [](const PressStep& press) { FUZZ_CHECK(FindCommand(press.command_id) != nullptr); },
          [](const ExplainStep& explain) { FUZZ_CHECK(explain.x >= 0 && explain.y >= 0); },
          [](const LightStep&) {},
          [](const SerpentineStep&) {},
          [](const ListEventStep&) {},
          [](const RightClickStep&) {},
          [](const ScoreStep&) {},
          [](const ResizeStep&) {},
          [](const ScaleStep&) {},
          [](const PaletteStep& palette) {
            // A name or a list is judged as it is parsed; a file when it is read.
            FUZZ_CHECK(NamesPaletteFile(palette.spec) || ResolvePaletteSpec(palette.spec).ok());
          },
          [](const PaletteFromStep& from) {
            FUZZ_CHECK(from.count >= kMinChosenColours && from.count <= kMaxChosenColours);
          },
          [](const MixStep& mix) { FUZZ_CHECK(MixOfName(mix.name).has_value()); },
          [](const ListPalettesStep&) {},
      },
      step);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tramelle::cli;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> args;
  for (std::size_t start = 0; start <= text.size() && args.size() < kMaxArguments;) {
    const std::size_t end = std::min(text.find('\0', start), text.size());
    args.push_back(Argument(text.substr(start, end - start)));
    start = end + 1;
  }
  const tramelle::StatusOr<CommandLine> parsed = ParseCommandLine(args);
  if (!parsed.ok()) {
    FUZZ_CHECK(!parsed.status().english().empty());
    return 0;
  }
  const CommandLine& line = *parsed;
  switch (line.outcome) {
    case CommandLine::Outcome::kRun:
      for (const Step& step : line.steps) CheckStep(step);
      break;
    case CommandLine::Outcome::kHelp:
      FUZZ_CHECK(line.steps.empty() && !UsageText().empty());
      break;
    case CommandLine::Outcome::kVersion:
      FUZZ_CHECK(line.steps.empty());
      break;
  }
  return 0;
}
