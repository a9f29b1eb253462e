#include "cli/batch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/joining_thread.h"
#include "base/messages.h"
#include "cli/run.h"
#include "cli/target_pattern.h"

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
  return nullptr;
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

std::string SameFile(const std::string& path) {
  std::error_code ec;
  fs::path resolved = fs::weakly_canonical(fs::absolute(path, ec), ec);
  return (ec ? fs::absolute(path).lexically_normal() : resolved).string();
}

// Refuses two pictures writing one file, or a picture's file being written;
// makes the folders the targets need. Returns what is wrong, or an empty
// text.
std::string CheckTargets(const std::vector<std::vector<Step>>& runs,
                         const std::vector<std::string>& pictures) {
  std::map<std::string, std::size_t> writer;  // file -> picture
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
      const auto [entry, added] = writer.emplace(file, i);
      if (!added && entry->second != i) {
        return "pictures " + Quoted(pictures[entry->second]) + " and " + Quoted(pictures[i]) +
               " would both be saved as " + Quoted(*target) +
               "; put {name} or {stem} in the target";
      }
    }
  }
  for (const auto& [file, picture] : writer) {
    std::error_code ec;
    const fs::path folder = fs::path(file).parent_path();
    if (!folder.empty() && !fs::exists(folder, ec) && !fs::create_directories(folder, ec) && ec) {
      return "cannot make folder " + Quoted(folder.string()) + ": " + ec.message();
    }
  }
  return {};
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

// Every line of a picture's messages, with the picture named in front.
std::string Attributed(const std::string& picture, const std::string& messages) {
  std::string text;
  std::istringstream lines(messages);
  for (std::string line; std::getline(lines, line);) text += picture + ": " + line + "\n";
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
  const auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < total;) {
      std::ostringstream own_out, own_err;
      Outcome outcome;
      outcome.code = Run(runs[i], line.options, own_out, own_err);
      outcome.out = own_out.str();
      outcome.err = own_err.str();
      const std::lock_guard lock(mutex);
      outcomes[i] = std::move(outcome);
      finished[i] = 1;
      changed.notify_one();
    }
  };
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::vector<JoiningThread> workers;
  for (std::size_t k = 0; k < std::min<std::size_t>(cores, total); ++k) workers.emplace_back(work);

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
      out << outcome.out;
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
