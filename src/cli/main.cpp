// tramelle-cli: drives the program's commands from the command line.
#include <unistd.h>

#include <iostream>
#include <string_view>
#include <vector>

#include "cli/run.h"
#include "picture/safe_file.h"

int main(int argc, char** argv) {
  tramelle::OpenStandardDescriptors();
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  tramelle::RemoveTemporaryOnInterrupt();
  return tramelle::cli::RunCommandLine(args, std::cout, std::cerr, isatty(STDERR_FILENO) != 0);
}
