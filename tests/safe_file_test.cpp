// The safe save against signals, rights and links, as a shell redirection
// would meet them.
#include "picture/safe_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/messages.h"
#include "picture/file_bytes.h"
#include "picture/picture_file.h"
#include "temp_dir.h"

namespace tramelle {
namespace {

namespace fs = std::filesystem;
using namespace tramelle::testing;

constexpr uid_t kNobody = 65534;

// Saves to `path`, calling `then` half way, and ends the process.
[[noreturn]] void SaveThenEnd(const std::string& path, bool limit_size, void (*then)()) {
  RemoveTemporaryOnInterrupt();
  const rlimit size_limit{50000, 50000};
  if (limit_size) setrlimit(RLIMIT_FSIZE, &size_limit);
  const Status status = WriteFileSafely(path, [then](ByteSink& sink) {
    sink.Write(std::string(100000, 'x'));
    sink.Flush();
    then();
    return Status::Ok();
  });
  std::exit(status.ok() ? 0 : 1);
}

// However the process ends while it saves, no file is left beside the one
// it replaces: SIGKILL cannot be caught, the others are not, and a file
// size limit ends the process at the write that passes it.
TEST(WriteFileSafely, NoEndOfTheProcessLeavesATemporary) {
  struct Case {
    int signal_number;
    void (*then)();
  };
  const Case cases[] = {
      {SIGKILL, [] { std::raise(SIGKILL); }},
      {SIGUSR1, [] { std::raise(SIGUSR1); }},
      {SIGALRM, [] { std::raise(SIGALRM); }},
      {SIGPIPE, [] { std::raise(SIGPIPE); }},
      {SIGXFSZ, [] {}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir / "out.ppm";
    WriteBytes(path, "old");
    EXPECT_EXIT(SaveThenEnd(path, c.signal_number == SIGXFSZ, c.then),
                ::testing::KilledBySignal(c.signal_number), "");
    EXPECT_EQ(ReadBytes(path), "old") << c.signal_number;
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.ppm"}) << c.signal_number;
  }
}

TEST(RemoveTemporaryOnInterrupt, LeavesASignalIgnoredAtStartIgnored) {
  TempDir dir;
  const std::string path = dir / "out.ppm";
  WriteBytes(path, "old");
  EXPECT_EXIT(
      {
        std::signal(SIGHUP, SIG_IGN);
        RemoveTemporaryOnInterrupt();
        const Status status = detail::WriteFileSafely(
            path,
            [](ByteSink& sink) {
              std::raise(SIGHUP);
              sink.Write("new");
              return Status::Ok();
            },
            detail::TemporaryKind::kNamed);
        std::exit(status.ok() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadBytes(path), "new");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.ppm"});
}

// Runs `body` in a child process as an ordinary user; the child's exit
// code is body's result.
void AsOrdinaryUser(const TempDir& dir, bool (*body)(const TempDir&)) {
  if (geteuid() == 0) {
    ASSERT_EQ(chown(dir.path().c_str(), kNobody, kNobody), 0);
  }
  EXPECT_EXIT(
      {
        if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) std::exit(2);
        std::exit(body(dir) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(WriteFileSafely, RefusesAFileTheUserMayNotWrite) {
  TempDir dir;
  WriteBytes(dir / "locked.ppm", "old");
  ASSERT_EQ(chmod((dir / "locked.ppm").c_str(), 0444), 0);
  if (geteuid() == 0) {
    ASSERT_EQ(chown((dir / "locked.ppm").c_str(), kNobody, kNobody), 0);
  }
  AsOrdinaryUser(dir, [](const TempDir& dir) {
    const Status status = SavePictureFile(Surface(1, 1), dir / "locked.ppm");
    return status.english() == "cannot save " + Quoted(dir / "locked.ppm") + ": permission denied";
  });
  EXPECT_EQ(ReadBytes(dir / "locked.ppm"), "old");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"locked.ppm"});
}

TEST(WriteFileSafely, NeverCarriesSetUserOrSetGroupIds) {
  TempDir dir;
  const std::string path = dir / "p.ppm";
  WriteBytes(path, "old");
  ASSERT_EQ(chmod(path.c_str(), 06754), 0);
  ASSERT_TRUE(SavePictureFile(Surface(1, 1), path).ok());
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0754u);
}

// Root passes the check of rights, as in a shell, and leaves the file
// its owner's.
TEST(WriteFileSafely, RootKeepsTheOwnerOfAFileItReplaces) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file away";
  TempDir dir;
  const std::string path = dir / "theirs.ppm";
  WriteBytes(path, "old");
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0);
  ASSERT_TRUE(SavePictureFile(Surface(1, 1), path).ok());
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, kNobody);
  EXPECT_EQ(info.st_gid, kNobody);
  EXPECT_EQ(info.st_mode & 07777, 0444u);
  EXPECT_EQ(ReadBytes(path), "P6\n1 1\n255\n\xFF\xFF\xFF");
}

TEST(WriteFileSafely, FollowsLinksAsARedirectionDoes) {
  TempDir dir;
  const std::string white = "P6\n1 1\n255\n\xFF\xFF\xFF";
  // A link to a file yet to be made makes it; so does a chain of links.
  fs::create_symlink("made.ppm", dir / "dangling.ppm");
  fs::create_symlink("dangling.ppm", dir / "chain.ppm");
  for (const char* name : {"dangling.ppm", "chain.ppm"}) {
    fs::remove(dir / "made.ppm");
    ASSERT_TRUE(SavePictureFile(Surface(1, 1), dir / name).ok()) << name;
    EXPECT_TRUE(fs::is_symlink(dir / name)) << name;
    EXPECT_EQ(ReadBytes(dir / "made.ppm"), white) << name;
  }
  // A loop is refused, and stays.
  fs::create_symlink("loop.ppm", dir / "loop.ppm");
  fs::create_symlink("b.ppm", dir / "a.ppm");
  fs::create_symlink("a.ppm", dir / "b.ppm");
  for (const char* name : {"loop.ppm", "a.ppm"}) {
    const Status status = SavePictureFile(Surface(1, 1), dir / name);
    EXPECT_EQ(status.english(),
              "cannot save " + Quoted(dir / name) + ": too many levels of symbolic links");
    EXPECT_TRUE(fs::is_symlink(dir / name)) << name;
  }
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.ppm", "b.ppm", "chain.ppm", "dangling.ppm",
                                                   "loop.ppm", "made.ppm"}));
}

// The rule of the system's protected_symlinks, which saves apply whatever
// the machine's setting: in a sticky folder anyone may write, only the
// user's own links and the folder owner's are followed.
TEST(WriteFileSafely, FollowsLinksInStickySharedFoldersAsTheProtectionDoes) {
  constexpr uid_t kRoot = 0;
  constexpr uid_t kUser = 1000;
  struct Case {
    uid_t link_owner;
    mode_t folder_mode;
    uid_t folder_owner;
    uid_t user;
    bool followed;
  };
  constexpr Case kCases[] = {
      {kNobody, 01777, kRoot, kRoot, false},   // /tmp, another user's link, root saving
      {kNobody, 01777, kRoot, kUser, false},   // the same for an ordinary user
      {kNobody, 01772, kRoot, kUser, false},   // anyone may write, no one read
      {kUser, 01777, kRoot, kUser, true},      // the user's own link
      {kNobody, 01777, kNobody, kRoot, true},  // the folder owner's link
      {kNobody, 00777, kRoot, kRoot, true},    // not sticky
      {kNobody, 01775, kRoot, kRoot, true},    // sticky, but only its group may write
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(detail::MayFollowLink(c.link_owner, c.folder_mode, c.folder_owner, c.user),
              c.followed)
        << "link of " << c.link_owner << " in folder " << std::oct << c.folder_mode << std::dec
        << " of " << c.folder_owner << ", saved by " << c.user;
  }
}

// As an ordinary user in a sticky folder anyone may write: the user's own
// link is followed, and (as root may make links anyone's) another user's
// is not.
TEST(WriteFileSafely, AnOrdinaryUserFollowsOnlyTheirOwnLinkInAStickyFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may make links another user's";
  TempDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
  WriteBytes(dir / "target.ppm", "old");
  ASSERT_EQ(chown((dir / "target.ppm").c_str(), kNobody, kNobody), 0);
  fs::create_symlink("target.ppm", dir / "own.ppm");
  fs::create_symlink("target.ppm", dir / "theirs.ppm");
  ASSERT_EQ(lchown((dir / "own.ppm").c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(lchown((dir / "theirs.ppm").c_str(), 1000, 1000), 0);
  const std::string own = dir / "own.ppm";
  const std::string theirs = dir / "theirs.ppm";
  EXPECT_EXIT(
      {
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0) std::exit(2);
        const Status refused = SavePictureFile(Surface(1, 1), theirs);
        if (refused.english() !=
            "cannot save " + Quoted(theirs) + ": " + Quoted(theirs) +
                " is another user's link in a sticky folder anyone may write, which is not "
                "followed")
          std::exit(3);
        if (ReadBytes(dir / "target.ppm") != "old") std::exit(4);
        std::exit(SavePictureFile(Surface(1, 1), own).ok() ? 0 : 5);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadBytes(dir / "target.ppm"), "P6\n1 1\n255\n\xFF\xFF\xFF");
  EXPECT_TRUE(fs::is_symlink(dir / "own.ppm"));
  EXPECT_TRUE(fs::is_symlink(dir / "theirs.ppm"));
}

// Whatever standard streams a process starts without, its own files never
// take their descriptors, and using such a stream fails as it did closed.
TEST(OpenStandardDescriptors, FillsTheClosedOnesAndLeavesTheOthers) {
  const std::vector<std::vector<int>> closed_sets = {{0}, {1}, {2}, {0, 1}, {1, 2}, {0, 1, 2}, {}};
  for (const std::vector<int>& closed : closed_sets) {
    EXPECT_EXIT(
        {
          struct stat before[3]{};
          for (int fd = 0; fd <= 2; ++fd) fstat(fd, &before[fd]);
          for (const int fd : closed) close(fd);
          OpenStandardDescriptors();
          const int file = open("/dev/null", O_RDWR);
          if (file <= 2) std::exit(10 + file);
          for (int fd = 0; fd <= 2; ++fd) {
            const bool was_closed = std::find(closed.begin(), closed.end(), fd) != closed.end();
            struct stat now {};
            if (fstat(fd, &now) != 0) std::exit(20 + fd);
            if (!was_closed && (now.st_ino != before[fd].st_ino || now.st_dev != before[fd].st_dev))
              std::exit(30 + fd);
            if (!was_closed) continue;
            char byte = 'x';
            const ssize_t used = fd == 0 ? read(fd, &byte, 1) : write(fd, &byte, 1);
            if (used != -1 || errno != EBADF) std::exit(40 + fd);
          }
          std::exit(0);
        },
        ::testing::ExitedWithCode(0), "")
        << closed.size() << " closed";
  }
}

}  // namespace
}  // namespace tramelle
