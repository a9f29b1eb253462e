#include "picture/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>

#include "picture/file_bytes.h"
#include "base/messages.h"

namespace tramelle {
namespace {

// The temporary being written, for the signal handler: a fixed buffer, since
// a handler may not allocate.
char pending_temporary[PATH_MAX];
volatile std::sig_atomic_t has_pending_temporary = 0;

void OnInterrupt(int signal_number) {
  if (has_pending_temporary != 0) unlink(pending_temporary);
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

std::string TemporaryFailure(const std::string& folder, int error_number) {
  std::error_code ec;
  const bool is_folder = std::filesystem::is_directory(folder, ec);
  if (error_number == ENOENT && !is_folder) return "folder " + Quoted(folder) + " does not exist";
  if (error_number == ENOTDIR) return Quoted(folder) + " is not a folder";
  std::string reason = "cannot create a file in folder " + Quoted(folder);
  // Some file systems (/proc) refuse new files with "no such file", which
  // would only mislead here.
  if (error_number != ENOENT) reason += ": " + SystemReason(error_number);
  return reason;
}

// Where the new file goes: a symbolic link is followed, so that the file it
// points to is replaced rather than the link. Returns "" when `path` names a
// folder or something that is not a file.
std::string TargetOf(const std::string& path, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path target(path);
  if (fs::is_symlink(fs::symlink_status(target, ec))) {
    const fs::path resolved = fs::weakly_canonical(target, ec);
    if (!ec) target = resolved;
  }
  const fs::file_status status = fs::status(target, ec);
  if (fs::is_directory(status)) {
    error = "it is a folder";
    return {};
  }
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    error = "it is not a regular file";
    return {};
  }
  if (!target.has_filename()) {
    error = "no file name";
    return {};
  }
  return target.string();
}

mode_t ModeFor(const std::string& target) {
  struct stat existing {};
  if (stat(target.c_str(), &existing) == 0) return existing.st_mode & 07777;
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Everything after the temporary is open: write, then flush to the disk.
// The sink writes straight to the descriptor, so that a failure (a full
// disk) is seen where it happens, with the system's reason.
std::string WriteAndSync(int fd, const std::function<Status(ByteSink&)>& write) {
  ByteSink sink(fd, /*write_behind=*/true);
  if (const Status status = write(sink); !status.ok()) return status.english();
  if (!sink.Flush()) return sink.error();
  if (fsync(fd) != 0) return "cannot write: " + SystemReason(errno);
  return {};
}

void SyncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// WriteFileSafely with the reason of a failure, or an empty text.
std::string WriteReplacing(const std::string& path, const std::function<Status(ByteSink&)>& write) {
  std::string error;
  const std::string target = TargetOf(path, error);
  if (target.empty()) return error;
  const std::filesystem::path parent = std::filesystem::path(target).parent_path();
  const std::string folder = parent.empty() ? std::string(".") : parent.string();

  std::string temporary = folder + "/.tramelle-save-XXXXXX";
  if (temporary.size() >= sizeof pending_temporary) return "the file name is too long";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return TemporaryFailure(folder, errno);
  std::memcpy(pending_temporary, temporary.c_str(), temporary.size() + 1);
  has_pending_temporary = 1;

  error = WriteAndSync(fd, write);
  if (error.empty() && fchmod(fd, ModeFor(target)) != 0)
    error = "cannot set permissions: " + SystemReason(errno);
  if (close(fd) != 0 && error.empty()) error = "cannot write: " + SystemReason(errno);
  if (error.empty() && rename(temporary.c_str(), target.c_str()) != 0) {
    error = "cannot replace the file: " + SystemReason(errno);
  }
  if (!error.empty()) unlink(temporary.c_str());
  has_pending_temporary = 0;
  if (error.empty()) SyncFolder(folder);
  return error;
}

}  // namespace

Status WriteFileSafely(const std::string& path, const std::function<Status(ByteSink&)>& write) {
  std::string error = WriteReplacing(path, write);
  return error.empty() ? Status::Ok() : Status::Error(std::move(error));
}

void RemoveTemporaryOnInterrupt() {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal_number, OnInterrupt);
}

}  // namespace tramelle
