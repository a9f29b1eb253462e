// tramelle-cli run as a user would, on files made to cost it much work and
// on saves that must respect the user's rights and links.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "hostile_files.h"
#include "time_bound.h"

namespace tramelle {
namespace {

namespace fs = std::filesystem;
using namespace tramelle::testing;

// AddressSanitizer reserves terabytes of address space and keeps freed
// memory aside, so limits and peaks of memory mean nothing under it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryIsMeasurable = false;
#else
constexpr bool kMemoryIsMeasurable = true;
#endif

struct Outcome {
  int code = -1;
  std::string err;
  double seconds = 0;
};

// Runs `script` in sh with standard error to a file of `dir`.
Outcome RunShell(const fs::path& dir, const std::string& script) {
  const fs::path err = dir / "err.txt";
  const char* argv[] = {"sh", "-c", script.c_str(), nullptr};
  const auto start = std::chrono::steady_clock::now();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t child = 0;
  Outcome run;
  if (posix_spawn(&child, "/bin/sh", &actions, nullptr, const_cast<char**>(argv), environ) == 0) {
    int status = 0;
    waitpid(child, &status, 0);
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::ifstream in(err);
  run.err.assign(std::istreambuf_iterator<char>(in), {});
  return run;
}

Outcome RunCli(const fs::path& dir, const std::string& arguments) {
  return RunShell(dir, std::string("exec '") + TRAMELLE_CLI_PATH + "' " + arguments);
}

void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The sizes of the files found in the attack: the limits' widest pictures.
TEST(CliEndToEnd, HostilePicturesCostLittle) {
  std::string pattern = (fs::temp_directory_path() / "tramelle-e2e-XXXXXX").string();
  const fs::path dir = mkdtemp(pattern.data());

  Write(dir / "scans.jpg",
        ScansJpeg(16384, 4272, kArithmeticSequential, std::vector<JpegScan>(8400, {{1}})));
  Outcome run = RunCli(dir, "--picture '" + (dir / "scans.jpg").string() + "'");
  EXPECT_EQ(run.code, 2);
  EXPECT_NE(run.err.find("more scans than a picture of its size needs"), std::string::npos)
      << run.err;
  EXPECT_LT(run.seconds, 3.0 * kTimeScale);

  Write(dir / "tail.png", PngWithTail(1, {std::string("\x10\x20\x30\xFF", 4)}, 5 << 20));
  run = RunCli(dir, "--picture '" + (dir / "tail.png").string() + "' --save '" +
                        (dir / "out.ppm").string() + "'");
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_LT(run.seconds, 0.5 * kTimeScale);

  {
    std::ofstream sparse(dir / "sparse.png", std::ios::binary);
    std::string header;
    AppendBigEndian(header, 16384);
    AppendBigEndian(header, 4272);
    header += std::string("\x08\x02\0\0\0", 5);
    std::string png("\x89PNG\r\n\x1a\n", 8);
    AppendChunk(png, "IHDR", header);
    sparse << png;
  }
  fs::resize_file(dir / "sparse.png", std::uintmax_t{1} << 30);
  run = RunCli(dir, "--picture '" + (dir / "sparse.png").string() + "'");
  EXPECT_EQ(run.code, 2);
  EXPECT_NE(run.err.find("chunks are damaged"), std::string::npos) << run.err;
  EXPECT_LT(run.seconds, 0.5 * kTimeScale);
  fs::remove_all(dir);
}

// As an ordinary user (root passes every check of rights, as in a shell).
TEST(CliEndToEnd, SavesAsAShellRedirectionWould) {
  std::string pattern = (fs::temp_directory_path() / "tramelle-e2e-XXXXXX").string();
  const fs::path dir = mkdtemp(pattern.data());
  const std::string locked = (dir / "locked.ppm").string();
  Write(locked, "old");
  fs::create_symlink("made.ppm", dir / "dangling.ppm");
  fs::create_symlink("loop.ppm", dir / "loop.ppm");
  std::string as_user;
  if (geteuid() == 0) {
    ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown(locked.c_str(), 65534, 65534), 0);
    as_user = "--reuid=65534 --regid=65534 --clear-groups ";
  }
  ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
  const auto run_as_user = [&](const std::string& arguments) {
    const fs::path err = dir / "err.txt";
    const std::string command = (as_user.empty() ? "'" : "setpriv " + as_user + "'") +
                                TRAMELLE_CLI_PATH + "' " + arguments + " 2>'" + err.string() + "'";
    const int status = std::system(command.c_str());
    Outcome run;
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(err);
    run.err.assign(std::istreambuf_iterator<char>(in), {});
    fs::remove(err);
    return run;
  };

  Outcome run = run_as_user("--save '" + locked + "'");
  EXPECT_EQ(run.code, 2);
  EXPECT_EQ(run.err, "error: cannot save \"" + locked + "\": permission denied\n");
  std::ifstream in(locked);
  EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == "old");

  run = run_as_user("--save '" + (dir / "dangling.ppm").string() + "'");
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_TRUE(fs::is_symlink(dir / "dangling.ppm"));
  EXPECT_TRUE(fs::is_regular_file(dir / "made.ppm"));

  run = run_as_user("--save '" + (dir / "loop.ppm").string() + "'");
  EXPECT_EQ(run.code, 2);
  EXPECT_NE(run.err.find("too many levels of symbolic links"), std::string::npos) << run.err;
  fs::remove_all(dir);
}

// Under any limit of memory, a valid picture is read or refused for lack of
// memory, never for another reason. The file is sparse: its pixels are
// black.
TEST(CliEndToEnd, LackOfMemorySaysSo) {
  if (!kMemoryIsMeasurable) GTEST_SKIP() << "no memory limit under AddressSanitizer";
  std::string pattern = (fs::temp_directory_path() / "tramelle-e2e-XXXXXX").string();
  const fs::path dir = mkdtemp(pattern.data());
  const std::string bmp = (dir / "black.bmp").string();
  const std::string header = Bmp24File(Surface(4, 4)).substr(0, 54);
  std::string large = header;
  const std::uint32_t edge = 4000;
  for (int at : {18, 22}) {
    for (int i = 0; i < 4; ++i) large[at + i] = static_cast<char>(edge >> (8 * i));
  }
  Write(bmp, large);
  fs::resize_file(bmp, 54 + std::uintmax_t{edge} * edge * 3);
  int read = 0, refused = 0;
  for (int megabytes = 40; megabytes <= 200; megabytes += 8) {
    const std::string limited = "ulimit -v " + std::to_string(megabytes << 10) + "; exec '" +
                                TRAMELLE_CLI_PATH + "' --picture '" + bmp + "' 2>'" +
                                (dir / "err.txt").string() + "'";
    const int status = std::system(("sh -c \"" + limited + "\"").c_str());
    std::ifstream in(dir / "err.txt");
    const std::string err(std::istreambuf_iterator<char>(in), {});
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
      ++read;
    } else {
      ++refused;
      EXPECT_NE(err.find("not enough memory"), std::string::npos) << megabytes << " MB: " << err;
    }
  }
  EXPECT_GT(read, 0);
  EXPECT_GT(refused, 0);
  fs::remove_all(dir);
}

// A picture of `edge` x `edge` black pixels, sparse on disk.
void WriteBlackPpm(const std::string& path, int edge) {
  Write(path, "P6\n" + std::to_string(edge) + " " + std::to_string(edge) + "\n255\n");
  fs::resize_file(path, fs::file_size(path) + std::uintmax_t{3} * edge * edge);
}

// Starts `script` in sh; returns its process id.
pid_t StartShell(const std::string& script) {
  const char* argv[] = {"sh", "-c", script.c_str(), nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
    return -1;
  return child;
}

// A hang-up under nohup does not end a save, and a save cut short by a
// file size limit leaves no temporary behind.
TEST(CliEndToEnd, SavesLiveWithIgnoredSignalsAndLeaveNothingWhenKilled) {
  std::string pattern = (fs::temp_directory_path() / "tramelle-e2e-XXXXXX").string();
  const fs::path dir = mkdtemp(pattern.data());
  const std::string ppm = (dir / "black.ppm").string();
  WriteBlackPpm(ppm, 3000);
  const std::string cli = std::string("'") + TRAMELLE_CLI_PATH + "'";
  const std::string out = (dir / "out.ppm").string();

  // As under nohup: the hang-up is ignored from the start, here inherited.
  const auto old_handler = std::signal(SIGHUP, SIG_IGN);
  const pid_t child =
      StartShell("exec " + cli + " --picture '" + ppm + "' --press ordered --save '" + out + "'");
  std::signal(SIGHUP, old_handler);
  ASSERT_GT(child, 0);
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    kill(child, SIGHUP);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << (WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status)) : "");
  EXPECT_EQ(fs::file_size(out), fs::file_size(ppm));

  Write(out, "old");
  const pid_t limited =
      StartShell("ulimit -f 1000; exec " + cli + " --picture '" + ppm + "' --save '" + out + "'");
  ASSERT_GT(limited, 0);
  ASSERT_EQ(waitpid(limited, &status, 0), limited);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"black.ppm", "out.ppm"}));
  std::ifstream in(out);
  EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == "old");
  fs::remove_all(dir);
}

// The most memory a run of tramelle-cli with `arguments` took, in bytes.
std::int64_t PeakMemoryOf(const std::vector<std::string>& arguments) {
  std::vector<char*> argv = {const_cast<char*>(TRAMELLE_CLI_PATH)};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawn(&child, TRAMELLE_CLI_PATH, nullptr, nullptr, argv.data(), environ) != 0)
    return -1;
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  return static_cast<std::int64_t>(usage.ru_maxrss) * 1024;
}

// The memory a run holds, in pictures of 4 bytes a pixel: two (the source
// and the canvas), three while modified random keeps its field, and never
// the old picture beside the next one.
TEST(CliEndToEnd, HoldsThePicturesTheReadmeSays) {
  if (!kMemoryIsMeasurable) GTEST_SKIP() << "no true peak under AddressSanitizer";
  std::string pattern = (fs::temp_directory_path() / "tramelle-e2e-XXXXXX").string();
  const fs::path dir = mkdtemp(pattern.data());
  const std::string ppm = (dir / "black.ppm").string();
  constexpr int kEdge = 4000;
  constexpr std::int64_t kPicture = std::int64_t{4} * kEdge * kEdge;
  WriteBlackPpm(ppm, kEdge);
  struct Case {
    std::vector<std::string> arguments;
    int pictures;
  };
  const Case cases[] = {
      {{"--picture", ppm, "--press", "ordered"}, 2},
      {{"--picture", ppm, "--press", "white-noise"}, 2},
      {{"--picture", ppm, "--press", "modified-random"}, 3},
      {{"--picture", ppm, "--press", "modified-random", "--picture", ppm, "--press", "ordered"}, 3},
  };
  for (const Case& c : cases) {
    const std::int64_t peak = PeakMemoryOf(c.arguments);
    ASSERT_GT(peak, 0);
    // A quarter of a picture for the program, the libraries and the
    // threads' blocks.
    EXPECT_LT(peak, c.pictures * kPicture + kPicture / 4)
        << c.arguments.size() << " arguments: " << peak / 1000000 << " MB";
  }
  fs::remove_all(dir);
}

// The bytes of the file at `path`.
std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// tramelle-cli with `arguments`, standard error to a file, the standard
// streams as `redirections` (sh syntax) leave them.
Outcome RunCliRedirected(const fs::path& dir, const std::string& arguments,
                         const std::string& redirections) {
  return RunCli(dir, arguments + " " + redirections);
}

// A file of the tool's own, opened while a standard stream is closed, must
// not take that stream's descriptor: what is written to the stream would
// go into the file, or a picture "written" to it nowhere.
TEST(CliEndToEnd, ClosedOrFullStandardStreamsFailAndCorruptNothing) {
  std::string pattern = (fs::temp_directory_path() / "tramelle-e2e-XXXXXX").string();
  const fs::path dir = mkdtemp(pattern.data());
  const std::string p = (dir / "p.ppm").string();
  const std::string q = (dir / "q.ppm").string();
  WriteBlackPpm(p, 600);
  WriteBlackPpm(q, 600);
  // What each picture's save holds when nothing is closed.
  Outcome run = RunCli(dir, "--press ordered --save '" + (dir / "alone/{name}.bmp").string() +
                                "' --press matrix-view --each '" + p + "' '" + q + "' >/dev/null");
  ASSERT_EQ(run.code, 0) << run.err;
  const std::string alone = Contents(dir / "alone/p.bmp");
  ASSERT_FALSE(alone.empty());

  const std::string each = "--press ordered --save '" + (dir / "out/{name}.bmp").string() +
                           "' --press matrix-view --each '" + p + "' '" + q + "'";
  struct Case {
    std::string arguments;
    std::string redirections;
    std::string message;  // in standard error
  };
  const Case cases[] = {
      {"--format png --save -", ">&-", "cannot save to standard output"},
      {"--format png --save -", ">/dev/full", "cannot save to standard output"},
      {"--press matrix-view", ">&-", "error: cannot write to standard output"},
      {"--press matrix-view", ">/dev/full", "error: cannot write to standard output"},
      {each, ">&-", "p.ppm: error: cannot write to standard output"},
      {each, ">/dev/full", "q.ppm: error: cannot write to standard output"},
      {"--picture - --save '" + (dir / "in.ppm").string() + "'", "<&-",
       "cannot read picture from standard input"},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir / "out");
    run = RunCliRedirected(dir, c.arguments, c.redirections);
    EXPECT_EQ(run.code, 2) << c.arguments << " " << c.redirections;
    EXPECT_NE(run.err.find(c.message), std::string::npos)
        << c.arguments << " " << c.redirections << ": " << run.err;
    if (c.arguments == each) {
      // The views' text went nowhere, and none of it into a saved file.
      EXPECT_TRUE(Contents(dir / "out/p.bmp") == alone) << c.redirections;
      EXPECT_TRUE(Contents(dir / "out/q.bmp") == alone) << c.redirections;
    }
  }
  // Saves to files are whole with all three streams closed.
  fs::remove_all(dir / "out");
  run = RunCliRedirected(dir, each, "<&- >&- 2>&-");
  EXPECT_EQ(run.code, 2);
  EXPECT_TRUE(Contents(dir / "out/p.bmp") == alone);
  EXPECT_TRUE(Contents(dir / "out/q.bmp") == alone);
  fs::remove_all(dir);
}

// A step file is read only when it is a regular file, and never past its
// limit: not a device without end, not a pipe that may never be written,
// not a sparse file of a gigabyte.
TEST(CliEndToEnd, StepFilesThatAreNoTextOfStepsAreRefusedAtOnce) {
  std::string pattern = (fs::temp_directory_path() / "tramelle-e2e-XXXXXX").string();
  const fs::path dir = mkdtemp(pattern.data());
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  fs::create_directory(dir / "folder");
  Write(dir / "sparse", "--levels 2\n");
  fs::resize_file(dir / "sparse", std::uintmax_t{1} << 30);
  // The limit is a mebibyte: a comment fills a file up to it, or past it.
  const std::string steps = "--levels 2\n#";
  Write(dir / "full", steps + std::string((1 << 20) - steps.size(), 'x'));
  Write(dir / "over", steps + std::string((1 << 20) + 1 - steps.size(), 'x'));
  Write(dir / "nul", std::string("--press or\0dered\n", 17));
  struct Case {
    std::string file;
    int code;
    std::string message;
  };
  const Case cases[] = {
      {"/dev/zero", 2, "cannot read step file \"/dev/zero\": not a regular file"},
      {(dir / "pipe").string(), 2, "\": not a regular file"},
      {(dir / "folder").string(), 2, "\": it is a folder, not a file"},
      {(dir / "sparse").string(), 2, "\": it is not a text of steps"},
      {(dir / "over").string(), 2, "\": it is not a text of steps"},
      {(dir / "full").string(), 0, ""},
      {(dir / "nul").string(), 2, "not \"or\\0dered\""},
  };
  // Under a limit of memory far below the sparse file's size (none under
  // AddressSanitizer, which reserves terabytes).
  const std::string limit = kMemoryIsMeasurable ? "ulimit -v 300000; " : "";
  for (const Case& c : cases) {
    const Outcome run =
        RunShell(dir, limit + "exec timeout 20 '" + TRAMELLE_CLI_PATH + "' '@" + c.file + "'");
    EXPECT_EQ(run.code, c.code) << c.file << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.file << ": " << run.err;
    EXPECT_LT(run.seconds, 2.0 * kTimeScale) << c.file;
  }
  fs::remove_all(dir);
}

// Saves resolve links themselves, so the system's protection of links in
// shared folders must be theirs too: as root in a sticky folder anyone may
// write, another user's link is not followed to the file it names.
TEST(CliEndToEnd, NoOtherUsersLinkInAStickySharedFolderIsFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may make a link another user's";
  constexpr uid_t kNobody = 65534;
  std::string pattern = (fs::temp_directory_path() / "tramelle-e2e-XXXXXX").string();
  const fs::path dir = mkdtemp(pattern.data());
  const fs::path victim = dir / "victim.ppm";
  struct Case {
    mode_t folder_mode;
    uid_t folder_owner;
    uid_t link_owner;
    bool followed;
  };
  const Case cases[] = {
      {01777, 0, kNobody, false},       // as /tmp: another user's link
      {01777, kNobody, kNobody, true},  // the folder owner's link
      {01777, 0, 0, true},              // the user's own link
      {0777, 0, kNobody, true},         // not sticky
      {01775, 0, kNobody, true},        // sticky, but not anyone's to write
  };
  for (const Case& c : cases) {
    const fs::path shared = dir / "shared";
    fs::remove_all(shared);
    fs::create_directory(shared);
    ASSERT_EQ(chown(shared.c_str(), c.folder_owner, 0), 0);
    ASSERT_EQ(chmod(shared.c_str(), c.folder_mode), 0);
    Write(victim, "old");
    const fs::path link = shared / "x.ppm";
    fs::create_symlink(victim, link);
    ASSERT_EQ(lchown(link.c_str(), c.link_owner, 0), 0);
    const Outcome run = RunCli(dir, "--save '" + link.string() + "'");
    const std::string shown = std::to_string(c.folder_mode) + " " + std::to_string(c.folder_owner) +
                              " " + std::to_string(c.link_owner);
    if (c.followed) {
      EXPECT_EQ(run.code, 0) << shown << ": " << run.err;
      EXPECT_TRUE(Contents(victim).starts_with("P6")) << shown;
    } else {
      EXPECT_EQ(run.code, 2) << shown;
      EXPECT_EQ(run.err, "error: cannot save \"" + link.string() + "\": \"" + link.string() +
                             "\" is another user's link in a sticky folder anyone may write, "
                             "which is not followed\n");
      EXPECT_TRUE(Contents(victim) == "old") << shown;
    }
    EXPECT_TRUE(fs::is_symlink(link)) << shown;
  }
  // Nor is such a link to a folder on the way to the file.
  fs::remove_all(dir / "shared");
  fs::create_directory(dir / "shared");
  ASSERT_EQ(chmod((dir / "shared").c_str(), 01777), 0);
  fs::create_directory(dir / "system");
  fs::create_directory_symlink(dir / "system", dir / "shared/work");
  ASSERT_EQ(lchown((dir / "shared/work").c_str(), kNobody, 0), 0);
  const Outcome run = RunCli(dir, "--save '" + (dir / "shared/work/x.ppm").string() + "'");
  EXPECT_EQ(run.code, 2);
  EXPECT_NE(run.err.find("\"" + (dir / "shared/work").string() + "\" is another user's link"),
            std::string::npos)
      << run.err;
  EXPECT_TRUE(fs::is_empty(dir / "system"));
  fs::remove_all(dir);
}

// Mistakes that used to pass with a wrong result or a misleading message.
TEST(CliEndToEnd, SmallerMistakesSayWhatIsWrong) {
  std::string pattern = (fs::temp_directory_path() / "tramelle-e2e-XXXXXX").string();
  const fs::path dir = mkdtemp(pattern.data());
  const std::string p = (dir / "p.ppm").string();
  WriteBlackPpm(p, 4);
  const std::string broken = (dir / "broken\nname.ppm").string();
  Write(broken, "P6\n");
  fs::create_symlink("nowhere", dir / "gone");
  fs::create_symlink("p.png", dir / "m.csv");  // to a picture yet to be saved
  struct Case {
    std::string arguments;
    std::string message;
    std::string not_made;  // a file the refusal leaves unwritten
  };
  const std::string out = (dir / "out.png").string();
  const Case cases[] = {
      {"--format bmp --save '" + out + "'",
       "error: --format gives the type of --save - only; \"" + out +
           "\" takes its type from its name\nusage: tramelle-cli [STEP...]; tramelle-cli --help "
           "lists the steps\n",
       out},
      {"--save '" + (dir / "gone/{name}.png").string() + "' --each '" + p + "'",
       "error: cannot make folder \"" + (dir / "gone").string() + "\": \"" +
           (dir / "gone").string() + "\" is a link that points nowhere\n",
       ""},
      {"--save '" + (dir / "gone/x.png").string() + "'",
       "error: cannot save \"" + (dir / "gone/x.png").string() + "\": folder \"" +
           (dir / "gone").string() + "\" is a link that points nowhere\n",
       ""},
      {"--save '" + (dir / "{name}.png").string() + "' --export-matrix '" +
           (dir / "m.csv").string() + "' --each '" + p + "'",
       "error: --save \"" + (dir / "p.png").string() + "\" and --export-matrix \"" +
           (dir / "m.csv").string() + "\" of picture \"" + p + "\" would both write one file\n",
       (dir / "p.png").string()},
  };
  for (const Case& c : cases) {
    const Outcome run = RunCli(dir, c.arguments);
    EXPECT_EQ(run.code, 2) << c.arguments;
    EXPECT_EQ(run.err, c.message) << c.arguments;
    if (!c.not_made.empty()) {
      EXPECT_FALSE(fs::exists(c.not_made)) << c.arguments;
    }
  }
  // A name that holds a line feed stays on its line, quoted.
  const Outcome run = RunCli(
      dir, "--save '" + (dir / "{name}.bmp").string() + "' --each '" + broken + "' '" + p + "'");
  EXPECT_EQ(run.code, 2);
  const std::string label = "\"" + (dir / "broken\\nname.ppm").string() + "\": error: ";
  EXPECT_TRUE(run.err.starts_with(label)) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
  fs::remove_all(dir);
}

// A batch holds no more than its budget: with --jobs 1 as much as one
// picture alone, and under an address-space limit every picture is done
// rather than some refused for lack of memory.
TEST(CliEndToEnd, BatchesKeepToTheirMemoryBudget) {
  if (!kMemoryIsMeasurable) GTEST_SKIP() << "no true peak under AddressSanitizer";
  std::string pattern = (fs::temp_directory_path() / "tramelle-e2e-XXXXXX").string();
  const fs::path dir = mkdtemp(pattern.data());
  constexpr int kEdge = 3000;
  constexpr int kPictures = 6;
  constexpr int kLimitPictures = 4;
  // --score holds the picture whole, as the budget's largest runs do.
  std::vector<std::string> arguments = {"--press", "floyd-steinberg", "--score", "--save",
                                        (dir / "out/{name}.bmp").string()};
  const std::vector<std::string> one = {
      "--picture", (dir / "p0.ppm").string(), "--press", "floyd-steinberg", "--score",
      "--save",    (dir / "one.bmp").string()};
  std::vector<std::string> each = {"--each"};
  for (int i = 0; i < kPictures; ++i) {
    const std::string name = (dir / ("p" + std::to_string(i) + ".ppm")).string();
    WriteBlackPpm(name, kEdge);
    each.push_back(name);
  }
  const std::int64_t alone = PeakMemoryOf(one);
  ASSERT_GT(alone, 0);
  std::vector<std::string> serial = {"--jobs", "1"};
  serial.insert(serial.end(), arguments.begin(), arguments.end());
  serial.insert(serial.end(), each.begin(), each.end());
  const std::int64_t peak = PeakMemoryOf(serial);
  ASSERT_GT(peak, 0);
  EXPECT_LT(peak, alone + alone / 4) << peak / 1000000 << " MB, alone " << alone / 1000000;

  // Room for a few pictures beside the program's own.
  std::string limited = "ulimit -v " + std::to_string(kLimitPictures * alone / 1024) + "; exec '" +
                        TRAMELLE_CLI_PATH + "'";
  for (const std::string& argument : arguments) limited += " '" + argument + "'";
  for (const std::string& argument : each) limited += " '" + argument + "'";
  const Outcome run = RunShell(dir, limited);
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.err.find(std::to_string(kPictures) + " of " + std::to_string(kPictures) +
                         " pictures done"),
            std::string::npos)
      << run.err;
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tramelle
