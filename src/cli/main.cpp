// tramelle-cli: drives the program's commands from the command line.
#include <malloc.h>
#include <unistd.h>

#include <iostream>
#include <string_view>
#include <vector>

#include "cli/run.h"
#include "picture/safe_file.h"

int main(int argc, char** argv) {
  // Blocks up to a picture's size stay with the allocator for the next
  // picture or rows instead of going back to the system when freed: each
  // return makes the kernel flush the address translations of every core
  // the process's threads run on, and the next block would then take its
  // pages fresh, a fault a page.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  tramelle::OpenStandardDescriptors();
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  tramelle::RemoveTemporaryOnInterrupt();
  return tramelle::cli::RunCommandLine(args, std::cout, std::cerr, isatty(STDERR_FILENO) != 0);
}
