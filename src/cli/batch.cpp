#include "cli/batch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <ostream>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/joining_thread.h"
#include "base/messages.h"
#include "cli/memory_budget.h"
#include "cli/run.h"
#include "cli/step_roles.h"
#include "cli/stream_run.h"
#include "cli/target_pattern.h"
#include "picture/row_reader.h"
#include "picture/safe_file.h"

namespace tramelle::cli {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The file a step writes to, or null for a step that writes no file; for a
// Step or a const Step.
template <typename S>
auto WrittenFile(S& step) -> decltype(&std::get<SaveStep>(step).path) {
  if (auto* save = std::get_if<SaveStep>(&step)) return &save->path;
  if (auto* exported = std::get_if<ExportMatrixStep>(&step)) return &exported->path;
  if (auto* sheet = std::get_if<ContactSheetStep>(&step)) return &sheet->path;
  return nullptr;
}

// The option of a step that writes a file.
std::string_view OptionOf(const Step& step) {
  if (std::holds_alternative<ExportMatrixStep>(step)) return "--export-matrix";
  if (std::holds_alternative<ContactSheetStep>(step)) return "--contact-sheet";
  return "--save";
}

// What is wrong with running these steps once per picture, or an empty text.
std::string CheckSteps(const CommandLine& line) {
  for (const Step& step : line.steps) {
    if (const auto* picture = std::get_if<PictureStep>(&step)) {
      return "--each gives the pictures; leave out --picture " + Quoted(picture->path);
    }
    const std::string* target = WrittenFile(step);
    if (target != nullptr && *target == "-") {
      return "--save - cannot take the results of many pictures; save each to a file";
    }
    if (target != nullptr) {
      if (std::string error = CheckTargetPattern(*target); !error.empty()) return error;
    }
  }
  for (const std::string& picture : line.each) {
    if (picture == "-") return "--each reads pictures from files, not from standard input";
  }
  return {};
}

// The steps for one picture: the picture first, its names in the targets.
std::vector<Step> StepsFor(const std::vector<Step>& steps, const std::string& picture) {
  std::vector<Step> own;
  own.reserve(steps.size() + 1);
  own.push_back(PictureStep{picture});
  for (Step step : steps) {
    if (std::string* target = WrittenFile(step)) *target = ExpandTargetPattern(*target, picture);
    own.push_back(std::move(step));
  }
  return own;
}

// One name for every name of a file: links followed, also those to a file
// yet to be made (a save makes the file a link names).
std::string SameFile(const std::string& path) {
  std::error_code ec;
  fs::path file = fs::absolute(path, ec);
  for (int links = 0; links < 40 && fs::is_symlink(file, ec); ++links) {
    const fs::path to = fs::read_symlink(file, ec);
    if (ec) break;
    file = to.is_absolute() ? to : file.parent_path() / to;
  }
  fs::path resolved = fs::weakly_canonical(file, ec);
  return (ec ? file.lexically_normal() : resolved).string();
}

// The step of a picture that writes a file.
struct Writer {
  std::size_t picture;
  const Step* step;
};

// Refuses two steps writing one file, of two pictures or of one, or a
// picture's file being written; makes the folders the targets need.
// Returns what is wrong, or an empty text.
std::string CheckTargets(const std::vector<std::vector<Step>>& runs,
                         const std::vector<std::string>& pictures) {
  std::map<std::string, Writer> writer;  // by file
  std::map<std::string, std::size_t> reader;
  for (std::size_t i = 0; i < pictures.size(); ++i) reader.emplace(SameFile(pictures[i]), i);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    for (const Step& step : runs[i]) {
      const std::string* target = WrittenFile(step);
      if (target == nullptr) continue;
      const std::string file = SameFile(*target);
      if (auto found = reader.find(file); found != reader.end()) {
        return "picture " + Quoted(pictures[i]) + " would be saved as " + Quoted(*target) +
               ", which is picture " + Quoted(pictures[found->second]) + " itself";
      }
      const auto [entry, added] = writer.emplace(file, Writer{i, &step});
      if (added) continue;
      const Writer& first = entry->second;
      if (first.picture != i) {
        return "pictures " + Quoted(pictures[first.picture]) + " and " + Quoted(pictures[i]) +
               " would both be saved as " + Quoted(*target) +
               "; put {name} or {stem} in the target";
      }
      return std::string(OptionOf(*first.step)) + " " + Quoted(*WrittenFile(*first.step)) +
             " and " + std::string(OptionOf(step)) + " " + Quoted(*target) + " of picture " +
             Quoted(pictures[i]) + " would both write one file";
    }
  }
  for (const auto& [file, first] : writer) {
    std::error_code ec;
    const fs::path folder = fs::path(file).parent_path();
    if (folder.empty() || fs::exists(folder, ec) || fs::create_directories(folder, ec) || !ec)
      continue;
    const std::string shown = fs::path(*WrittenFile(*first.step)).parent_path().string();
    if (const std::string link = DanglingLinkAlong(shown.empty() ? folder.string() : shown);
        !link.empty()) {
      return "cannot make folder " + Quoted(shown) + ": " + Quoted(link) +
             " is a link that points nowhere";
    }
    return "cannot make folder " + Quoted(shown) + ": " + SystemReason(ec.value());
  }
  return {};
}

// An upper bound of the memory a run of `steps` holds for its picture: a
// few rows, or the packed rows of a PNG, when it streams; the source, the
// canvas and a field of 4 bytes a pixel each when it holds the picture
// whole (a progressive JPEG's coefficients, freed before the canvas is
// made, take less), and as much again for a contact sheet's copy of the
// program. A picture whose size its header does not give ahead (one read
// only whole) counts as the largest the limits let in.
std::int64_t MemoryForRun(const std::vector<Step>& steps, const RunOptions& options) {
  constexpr std::int64_t kProgram = std::int64_t{16} << 20;
  std::int64_t pixels = kMaxPicturePixels;
  bool streams = false;
  if (const auto* picture = steps.empty() ? nullptr : std::get_if<PictureStep>(&steps.front())) {
    try {
      if (const StatusOr<RowsAhead> rows = ReadRowsAhead(picture->path); rows.ok()) {
        pixels = std::int64_t{rows->width} * rows->height;
        streams = IsStreamingRun(steps) && !options.keep_alpha &&
                  (rows->orientation == 1 || !options.orient);
      }
    } catch (const std::bad_alloc&) {
      // Counted as the largest; the run says what it lacks.
    }
  }
  if (streams) return kProgram + 2 * pixels;
  const bool sheet = std::any_of(steps.begin(), steps.end(), [](const Step& step) {
    return std::holds_alternative<ContactSheetStep>(step);
  });
  return kProgram + (sheet ? 24 : 12) * pixels;
}

struct Outcome {
  int code = kExitOk;
  std::string out;
  std::string err;
};

// The last line of the terminal, drawn over in place.
class ProgressBar {
 public:
  ProgressBar(std::ostream& err, bool shown, std::size_t total)
      : err_(err), shown_(shown), total_(total), start_(Clock::now()) {}

  void Draw(std::size_t done) {
    if (!shown_) return;
    constexpr int kWidth = 30;
    const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    const int filled = static_cast<int>(kWidth * done / std::max<std::size_t>(total_, 1));
    char line[160];
    std::string left = "--:--";
    if (done > 0 && rate > 0) {
      const auto remaining = static_cast<long>(static_cast<double>(total_ - done) / rate + 0.5);
      std::snprintf(line, sizeof line, "%ld:%02ld", remaining / 60, remaining % 60);
      left = line;
    }
    std::snprintf(line, sizeof line, "\r[%s%s] %zu/%zu  %.1f/s  %s left\x1B[K",
                  std::string(static_cast<std::size_t>(filled), '#').c_str(),
                  std::string(static_cast<std::size_t>(kWidth - filled), '.').c_str(), done, total_,
                  rate, left.c_str());
    err_ << line << std::flush;
  }

  // Before any other text on the terminal.
  void Clear() {
    if (shown_) err_ << "\r\x1B[K";
  }

  double Seconds() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

 private:
  std::ostream& err_;
  bool shown_;
  std::size_t total_;
  Clock::time_point start_;
};

// A picture's name in front of its messages: as it is, or quoted when it
// holds a byte that would break the line.
std::string PictureLabel(const std::string& picture) {
  return picture.find_first_of(std::string_view("\0\n\r", 3)) == picture.npos ? picture
                                                                              : Quoted(picture);
}

// Every line of a picture's messages, with the picture named in front.
std::string Attributed(const std::string& picture, const std::string& messages) {
  const std::string label = PictureLabel(picture);
  std::string text;
  std::istringstream lines(messages);
  for (std::string line; std::getline(lines, line);) text += label + ": " + line + "\n";
  return text;
}

}  // namespace

int RunEach(const CommandLine& line, std::ostream& out, std::ostream& err, bool err_is_terminal) {
  const auto refuse = [&err](const std::string& error) {
    err << "error: " << error << "\n";
    return kExitFailure;
  };
  if (std::string error = CheckSteps(line); !error.empty()) return refuse(error);
  const std::vector<std::string>& pictures = line.each;
  std::vector<std::vector<Step>> runs;
  for (const std::string& picture : pictures) runs.push_back(StepsFor(line.steps, picture));
  if (std::string error = CheckTargets(runs, pictures); !error.empty()) return refuse(error);

  const std::size_t total = pictures.size();
  std::vector<Outcome> outcomes(total);
  std::vector<char> finished(total, 0);
  std::mutex mutex;
  std::condition_variable changed;
  std::atomic<std::size_t> next{0};
  FitAllocatorToAddressSpace();
  MemoryBudget budget(DefaultMemoryBudget());
  const auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < total;) {
      std::ostringstream own_out, own_err;
      Outcome outcome;
      const std::int64_t need = MemoryForRun(runs[i], line.options);
      budget.Take(need);
      outcome.code = Run(runs[i], line.options, own_out, own_err);
      budget.Give(need);
      outcome.out = own_out.str();
      outcome.err = own_err.str();
      const std::lock_guard lock(mutex);
      outcomes[i] = std::move(outcome);
      finished[i] = 1;
      changed.notify_one();
    }
  };
  const unsigned jobs = line.options.jobs > 0 ? static_cast<unsigned>(line.options.jobs)
                                              : std::max(1u, std::thread::hardware_concurrency());
  std::vector<JoiningThread> workers;
  try {
    for (std::size_t k = 0; k < std::min<std::size_t>(jobs, total); ++k) workers.emplace_back(work);
  } catch (const std::system_error&) {
    // As many workers as the system gives; with none, this thread works
    // through the pictures before it reports them.
    if (workers.empty()) work();
  }

  // This thread reports: each picture's texts in the pictures' order, as
  // soon as those before it are done.
  ProgressBar bar(err, err_is_terminal && !line.options.quiet, total);
  std::size_t reported = 0;
  std::size_t failed = 0;
  bar.Draw(0);
  while (reported < total) {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, std::chrono::milliseconds(200));
    std::vector<Outcome> ready;
    while (reported + ready.size() < total && finished[reported + ready.size()] != 0)
      ready.push_back(std::move(outcomes[reported + ready.size()]));
    lock.unlock();
    if (!ready.empty()) bar.Clear();
    for (Outcome& outcome : ready) {
      // A view's text that cannot be written fails its picture, as it fails
      // a run of one.
      if (!outcome.out.empty() && !(out << outcome.out << std::flush) && outcome.code == kExitOk) {
        outcome.code = kExitFailure;
        outcome.err += "error: cannot write to standard output\n";
      }
      err << Attributed(pictures[reported], outcome.err);
      if (outcome.code != kExitOk) ++failed;
      ++reported;
    }
    out.flush();
    bar.Draw(reported);
  }
  workers.clear();
  bar.Clear();
  const double seconds = bar.Seconds();
  if (failed == 0 && line.options.quiet) return kExitOk;
  char summary[200];
  std::snprintf(summary, sizeof summary, "%zu of %zu pictures done in %.1f s (%.1f a second)",
                total - failed, total, seconds, seconds > 0 ? (total - failed) / seconds : 0.0);
  err << summary;
  if (failed > 0) err << "; " << failed << " failed";
  err << "\n";
  return failed == 0 ? kExitOk : kExitFailure;
}

}  // namespace tramelle::cli
