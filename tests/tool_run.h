// Runs tramelle-cli's command line inside the test's own process, as the
// tool's main does, and keeps its exit code and what it wrote.
#pragma once

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/run.h"

namespace tramelle::testing {

struct ToolResult {
  int code;
  std::string out;
  std::string err;
};

inline ToolResult RunTool(const std::vector<std::string>& args) {
  const std::vector<std::string_view> views(args.begin(), args.end());
  std::ostringstream out, err;
  const int code = cli::RunCommandLine(views, out, err);
  return {code, out.str(), err.str()};
}

}  // namespace tramelle::testing
