// Step files: any bytes are taken as steps or refused with the file and
// line; what is taken holds no line end, and a value written as a step file
// writes it reads back as itself. The arguments then go to the parser, which
// takes or refuses them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cli/step_file.h"
#include "cli/steps.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tramelle::cli;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> arguments;
  const std::string error = StepFileArguments(text, "steps", arguments);
  if (!error.empty()) {
    FUZZ_CHECK(error.starts_with("steps:"));
    const int line = std::atoi(error.c_str() + 6);
    FUZZ_CHECK(line >= 1 && static_cast<std::size_t>(line) <= size);
  } else {
    for (const std::string& argument : arguments) FUZZ_CHECK(argument.find('\n') == argument.npos);
    const std::vector<std::string_view> views(arguments.begin(), arguments.end());
    const tramelle::StatusOr<CommandLine> line = ParseCommandLine(views);
    FUZZ_CHECK(line.ok() || !line.status().english().empty());
  }

  // The bytes as one value, without line ends, written and read back.
  std::string value(text);
  std::erase(value, '\n');
  std::vector<std::string> read;
  FUZZ_CHECK(StepFileArguments("--save " + StepFileValue(value) + "\n", "value", read).empty());
  FUZZ_CHECK(read.size() == 2 && read[0] == "--save" && read[1] == value);
  return 0;
}
