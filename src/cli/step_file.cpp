#include "cli/step_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/messages.h"
#include "cli/steps.h"
#include "picture/descriptor.h"

namespace tramelle::cli {
namespace {

// More than any list of steps a person writes; a file beyond it is no step
// file.
constexpr std::size_t kMostBytes = 1 << 20;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The text inside a quoted value; false when the quotes do not close it.
bool Unquoted(std::string_view quoted, std::string& value) {
  value.clear();
  for (std::size_t i = 1; i < quoted.size(); ++i) {
    const char c = quoted[i];
    if (c == '"') return i + 1 == quoted.size();
    if (c == '\\' && i + 1 < quoted.size() && (quoted[i + 1] == '"' || quoted[i + 1] == '\\')) {
      value += quoted[++i];
      continue;
    }
    value += c;
  }
  return false;
}

// The text of the step file at `path`, or what is wrong with it. At most
// one byte past the limit is read, so that no file (a sparse one, a file of
// /proc) can take more memory than that.
std::string ReadStepFile(const std::string& path, std::string& text) {
  const std::string refusal = "cannot read step file " + Quoted(path) + ": ";
  // Non-blocking, so that a named pipe cannot stall the open; it is refused
  // below like every other file that is not a regular one.
  const Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0) {
    if (errno == ENOENT || errno == EACCES || errno == ENOTDIR)
      return refusal + "no such file or no access";
    return refusal + SystemReason(errno);
  }
  struct stat info {};
  if (fstat(file.get(), &info) != 0) return refusal + SystemReason(errno);
  if (S_ISDIR(info.st_mode)) return refusal + "it is a folder, not a file";
  if (!S_ISREG(info.st_mode)) return refusal + "not a regular file";
  text.resize(kMostBytes + 1);
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = read(file.get(), text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return refusal + SystemReason(errno);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > kMostBytes) return refusal + "it is not a text of steps";
  text.resize(got);
  return {};
}

}  // namespace

std::string StepFileArguments(std::string_view text, std::string_view name,
                              std::vector<std::string>& arguments) {
  int number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = Trimmed(text.substr(0, end));
    text = end == text.npos ? std::string_view() : text.substr(end + 1);
    ++number;
    if (line.empty() || line.front() == '#') continue;
    const std::string where = std::string(name) + ":" + std::to_string(number);
    std::size_t blank = 0;
    while (blank < line.size() && !IsBlank(line[blank])) ++blank;
    const std::string_view option = line.substr(0, blank);
    if (!option.empty() && option.front() == '@')
      return where + ": a step file cannot name another";
    arguments.emplace_back(option);
    const std::string_view value = Trimmed(line.substr(blank));
    if (value.empty()) continue;
    if (value.front() != '"') {
      arguments.emplace_back(value);
      continue;
    }
    std::string unquoted;
    if (!Unquoted(value, unquoted)) {
      return where + ": the value's quotes do not close at the end of the line";
    }
    arguments.push_back(std::move(unquoted));
  }
  return {};
}

std::string ExpandStepFiles(std::span<const std::string_view> args,
                            std::vector<std::string>& expanded) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--each") {
      expanded.insert(expanded.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
      return {};
    }
    if (TakesValue(arg) && i + 1 < args.size()) {
      expanded.emplace_back(arg);
      expanded.emplace_back(args[++i]);
      continue;
    }
    if (arg.size() < 2 || arg.front() != '@') {
      expanded.emplace_back(arg);
      continue;
    }
    const std::string path(arg.substr(1));
    std::string text;
    if (std::string error = ReadStepFile(path, text); !error.empty()) return error;
    if (std::string error = StepFileArguments(text, path, expanded); !error.empty()) return error;
  }
  return {};
}

std::string StepFileValue(std::string_view value) {
  const bool plain = !value.empty() && !IsBlank(value.front()) && !IsBlank(value.back()) &&
                     value.front() != '"' && value.find('\n') == value.npos;
  if (plain) return std::string(value);
  std::string quoted = "\"";
  for (const char c : value) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace tramelle::cli
