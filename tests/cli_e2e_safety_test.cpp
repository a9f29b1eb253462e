// tramelle-cli run as a user would, on files made to cost it much work and
// on saves that must respect the user's rights and links.
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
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

Outcome RunCli(const fs::path& dir, const std::string& arguments) {
  const fs::path err = dir / "err.txt";
  const std::string command =
      std::string("'") + TRAMELLE_CLI_PATH + "' " + arguments + " 2>'" + err.string() + "'";
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  Outcome run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(err);
  run.err.assign(std::istreambuf_iterator<char>(in), {});
  return run;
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

}  // namespace
}  // namespace tramelle
