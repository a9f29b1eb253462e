// The safe save against signals, rights and links, as a shell redirection
// would meet them.
#include "picture/safe_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace
}  // namespace tramelle
