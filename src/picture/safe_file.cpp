#include "picture/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <string>

#include "base/messages.h"
#include "picture/descriptor.h"
#include "picture/file_bytes.h"

namespace tramelle {
namespace {

// The named files being written or linked, for the signal handler: fixed
// buffers, since a handler may not allocate, one for each save going on at
// once (a run over many pictures saves on many threads).
struct PendingSlot {
  std::atomic<int> state{0};  // kFree, kClaimed (being filled in) or kPending
  char path[PATH_MAX];
};
constexpr int kFree = 0;
constexpr int kClaimed = 1;
constexpr int kPending = 2;
// Initialised by the loader, not at start-up: a start-up loop would touch
// each of the table's pages in every process.
constinit std::array<PendingSlot, 256> pending_names{};
static_assert(std::atomic<int>::is_always_lock_free);

void OnInterrupt(int signal_number) {
  for (PendingSlot& slot : pending_names) {
    if (slot.state.load() == kPending) unlink(slot.path);
  }
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

// A name that the signal handler removes while this lives. With every slot
// taken the name is not known to the handler, and an interrupt leaves it.
class PendingName {
 public:
  explicit PendingName(const std::string& name) {
    for (PendingSlot& slot : pending_names) {
      int expected = kFree;
      if (!slot.state.compare_exchange_strong(expected, kClaimed)) continue;
      std::memcpy(slot.path, name.c_str(), name.size() + 1);
      slot.state.store(kPending);
      slot_ = &slot;
      return;
    }
  }
  ~PendingName() {
    if (slot_ != nullptr) slot_->state.store(kFree);
  }
  PendingName(const PendingName&) = delete;
  PendingName& operator=(const PendingName&) = delete;

 private:
  PendingSlot* slot_ = nullptr;
};

// The process's file-creation mask, read once: reading it means setting it,
// which must not race with another thread's save.
mode_t CreationMask() {
  static const mode_t mask = [] {
    const mode_t old = umask(0);
    umask(old);
    return old;
  }();
  return mask;
}

std::string TemporaryFailure(const std::string& folder, int error_number) {
  std::error_code ec;
  const bool is_folder = std::filesystem::is_directory(folder, ec);
  if (error_number == ENOENT && !is_folder) {
    if (const std::string link = DanglingLinkAlong(folder); !link.empty())
      return "folder " + Quoted(link) + " is a link that points nowhere";
    return "folder " + Quoted(folder) + " does not exist";
  }
  if (error_number == ENOTDIR) return Quoted(folder) + " is not a folder";
  std::string reason = "cannot create a file in folder " + Quoted(folder);
  // Some file systems (/proc) refuse new files with "no such file", which
  // would only mislead here.
  if (error_number != ENOENT) reason += ": " + SystemReason(error_number);
  return reason;
}

std::string FolderOf(const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

// The first link along `path`, among its folders and itself, that the
// system's protection of links in shared folders would not follow; empty
// when there is none.
std::string RefusedLinkAlong(const std::string& path) {
  std::filesystem::path along;
  for (const std::filesystem::path& part : std::filesystem::path(path)) {
    along /= part;
    struct stat link {};
    if (lstat(along.c_str(), &link) != 0) return {};
    if (!S_ISLNK(link.st_mode)) continue;
    struct stat folder {};
    if (stat(FolderOf(along.string()).c_str(), &folder) == 0 &&
        !detail::MayFollowLink(link.st_uid, folder.st_mode, folder.st_uid, geteuid()))
      return along.string();
  }
  return {};
}

// The file a save to `path` writes, as a shell redirection finds it: a
// symbolic link is followed, to a file that may not exist yet, so that the
// file it names is written rather than the link replaced. Empty, with the
// reason, for a loop of links or a link the system would not follow.
std::string FollowLinks(std::string path, std::string& error) {
  constexpr int kMaxLinks = 40;  // as the system counts them
  for (int links = 0;; ++links) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      const std::string refused = RefusedLinkAlong(FolderOf(path));
      if (refused.empty()) return path;
      error = Quoted(refused) +
              " is another user's link in a sticky folder anyone may write, which is not followed";
      return {};
    }
    if (links == kMaxLinks) {
      error = SystemReason(ELOOP);
      return {};
    }
    if (const std::string refused = RefusedLinkAlong(path); !refused.empty()) {
      error = Quoted(refused) +
              " is another user's link in a sticky folder anyone may write, which is not followed";
      return {};
    }
    std::string to(PATH_MAX, '\0');
    const ssize_t length = readlink(path.c_str(), to.data(), to.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= to.size()) {
      error = SystemReason(length < 0 ? errno : ENAMETOOLONG);
      return {};
    }
    to.resize(static_cast<std::size_t>(length));
    path = to.front() == '/' ? to : FolderOf(path) + "/" + to;
  }
}

// What the new file takes from the one it replaces, if there is one.
struct Replaced {
  bool exists = false;
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
};

// Where the new file goes, and what it replaces; empty, with the reason,
// when no file may be written there.
std::string TargetOf(const std::string& path, Replaced& replaced, std::string& error) {
  const std::string target = FollowLinks(path, error);
  if (target.empty()) return {};
  struct stat info {};
  if (stat(target.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      error = "it is a folder";
      return {};
    }
    if (!S_ISREG(info.st_mode)) {
      error = "it is not a regular file";
      return {};
    }
    // A file the user may not write is left alone, as a shell redirection
    // leaves it, though the folder would let it be replaced.
    if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
      error = SystemReason(errno);
      return {};
    }
    replaced = {true, info.st_mode, info.st_uid, info.st_gid};
  } else if (errno == ELOOP) {
    error = SystemReason(ELOOP);
    return {};
  }
  if (!std::filesystem::path(target).has_filename()) {
    error = "no file name";
    return {};
  }
  return target;
}

// The permissions of the replaced file, without set-user and set-group
// ids, or those a new file gets.
mode_t ModeFor(const Replaced& replaced) {
  if (replaced.exists) return replaced.mode & 01777;
  return 0666 & ~CreationMask();
}

// Everything after the new file is open: write, take the replaced file's
// owner and permissions, then flush to the disk. The sink writes straight
// to the descriptor, so that a failure (a full disk) is seen where it
// happens, with the system's reason.
std::string WriteAndSync(int fd, const Replaced& replaced,
                         const std::function<Status(ByteSink&)>& write) {
  try {
    ByteSink sink(fd, /*write_behind=*/true);
    if (const Status status = write(sink); !status.ok()) return status.english();
    if (!sink.Flush()) return sink.error();
  } catch (const std::bad_alloc&) {
    return "not enough memory to save the picture";
  }
  // Root keeps another user's file theirs; anyone else keeps the group
  // when they belong to it, and otherwise owns the new file.
  if (replaced.exists) {
    struct stat info {};
    if (fstat(fd, &info) == 0 && (info.st_uid != replaced.owner || info.st_gid != replaced.group) &&
        fchown(fd, replaced.owner, replaced.group) != 0 &&
        fchown(fd, static_cast<uid_t>(-1), replaced.group) != 0) {
      // The new file is the user's own, as any file they make.
    }
  }
  if (fchmod(fd, ModeFor(replaced)) != 0) return "cannot set permissions: " + SystemReason(errno);
  if (fsync(fd) != 0) return "cannot write: " + SystemReason(errno);
  return {};
}

void SyncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// Gives the unnamed file `fd` a name: through /proc, or straight from the
// descriptor where the process may do that.
bool Link(int fd, const std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  return errno != EEXIST && linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
}

// Gives `fd` a name of its own in `folder`, kept in `pending` for the
// signal handler too; false with errno set when it cannot.
bool LinkTemporary(int fd, const std::string& folder, std::string& name,
                   std::optional<PendingName>& pending) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = folder + "/.tramelle-save-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    if (name.size() >= PATH_MAX) {
      errno = ENAMETOOLONG;
      return false;
    }
    pending.emplace(name);
    if (Link(fd, name)) return true;
    const int link_error = errno;
    pending.reset();
    errno = link_error;
    if (errno != EEXIST) return false;
  }
  return false;
}

enum class Outcome { kDone, kFailed, kUnsupported };

// The new file is written without a name, so that nothing is left behind
// however the process ends, and linked into place only when complete.
Outcome WriteUnnamed(const std::string& target, const std::string& folder, const Replaced& replaced,
                     const std::function<Status(ByteSink&)>& write, std::string& error) {
  Descriptor file(open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  if (file.get() < 0) {
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return Outcome::kUnsupported;
    error = TemporaryFailure(folder, errno);
    return Outcome::kFailed;
  }
  error = WriteAndSync(file.get(), replaced, write);
  if (!error.empty()) return Outcome::kFailed;
  // A new file is linked in place at once; an existing one is replaced in
  // one step by a file of another name.
  if (!replaced.exists && Link(file.get(), target)) return Outcome::kDone;
  std::string temporary;
  std::optional<PendingName> pending;
  if (!LinkTemporary(file.get(), folder, temporary, pending)) {
    // Neither /proc nor the right to link from a descriptor: write again,
    // under a name.
    if (errno == ENOENT || errno == EPERM) return Outcome::kUnsupported;
    error = "cannot replace the file: " + SystemReason(errno);
    return Outcome::kFailed;
  }
  const int renamed = rename(temporary.c_str(), target.c_str());
  const int rename_error = errno;
  if (renamed != 0) unlink(temporary.c_str());
  pending.reset();
  if (renamed != 0) {
    error = "cannot replace the file: " + SystemReason(rename_error);
    return Outcome::kFailed;
  }
  return Outcome::kDone;
}

// For file systems without unnamed files: a named temporary, removed on
// failure and by the handlers of RemoveTemporaryOnInterrupt.
std::string WriteNamed(const std::string& target, const std::string& folder,
                       const Replaced& replaced, const std::function<Status(ByteSink&)>& write) {
  std::string temporary = folder + "/.tramelle-save-XXXXXX";
  if (temporary.size() >= PATH_MAX) return "the file name is too long";
  Descriptor file(mkostemp(temporary.data(), O_CLOEXEC));
  if (file.get() < 0) return TemporaryFailure(folder, errno);
  const PendingName pending(temporary);
  std::string error = WriteAndSync(file.get(), replaced, write);
  if (file.Close() != 0 && error.empty()) error = "cannot write: " + SystemReason(errno);
  if (error.empty() && rename(temporary.c_str(), target.c_str()) != 0) {
    error = "cannot replace the file: " + SystemReason(errno);
  }
  if (!error.empty()) unlink(temporary.c_str());
  return error;
}

}  // namespace

std::string DanglingLinkAlong(const std::string& folder) {
  std::filesystem::path along;
  for (const std::filesystem::path& part : std::filesystem::path(folder)) {
    along /= part;
    struct stat info {};
    if (lstat(along.c_str(), &info) != 0) return {};
    if (S_ISLNK(info.st_mode) && stat(along.c_str(), &info) != 0 && errno == ENOENT)
      return along.string();
  }
  return {};
}

namespace detail {

bool MayFollowLink(uid_t link_owner, mode_t folder_mode, uid_t folder_owner, uid_t user) {
  const bool shared = (folder_mode & S_ISVTX) != 0 && (folder_mode & S_IWOTH) != 0;
  return !shared || link_owner == user || link_owner == folder_owner;
}

Status WriteFileSafely(const std::string& path, const std::function<Status(ByteSink&)>& write,
                       TemporaryKind kind) {
  std::string error;
  Replaced replaced;
  const std::string target = TargetOf(path, replaced, error);
  if (target.empty()) return Status::Error(std::move(error));
  const std::string folder = FolderOf(target);
  Outcome outcome = Outcome::kUnsupported;
  if (kind == TemporaryKind::kUnnamed)
    outcome = WriteUnnamed(target, folder, replaced, write, error);
  if (outcome == Outcome::kUnsupported) {
    error = WriteNamed(target, folder, replaced, write);
    outcome = error.empty() ? Outcome::kDone : Outcome::kFailed;
  }
  if (outcome == Outcome::kFailed) return Status::Error(std::move(error));
  SyncFolder(folder);
  return Status::Ok();
}

}  // namespace detail

Status WriteFileSafely(const std::string& path, const std::function<Status(ByteSink&)>& write) {
  return detail::WriteFileSafely(path, write, detail::TemporaryKind::kUnnamed);
}

void OpenStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Descriptors are handed out lowest first, so this takes `fd` itself.
    const int opened = open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY));
    if (opened < 0 || opened == fd) continue;
    dup2(opened, fd);
    close(opened);
  }
}

void RemoveTemporaryOnInterrupt() {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal ignored at start (nohup, a background job) stays ignored.
    struct sigaction current {};
    if (sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    struct sigaction handler {};
    handler.sa_handler = OnInterrupt;
    sigemptyset(&handler.sa_mask);
    sigaction(signal_number, &handler, nullptr);
  }
}

}  // namespace tramelle
