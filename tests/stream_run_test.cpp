// Streaming runs of tramelle-cli: which runs stream, that a streamed run
// saves what the whole-picture run saves, in what memory, and what a
// picture damaged in the middle leaves behind.
#include "cli/stream_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/band_commands.h"
#include "app/command_table.h"
#include "cli/run.h"
#include "cli/steps.h"
#include "picture/picture_file.h"
#include "picture/row_reader.h"
#include "picture_files.h"
#include "temp_dir.h"

extern char** environ;

namespace tramelle::cli {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::ReadBytes;
using testing::WriteBytes;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

using testing::Bmp24File;
using testing::JpegFile;
using testing::PngFile;
using testing::PpmFile;

struct Result {
  int code;
  std::string out;
  std::string err;
};

Result RunTool(const std::vector<std::string>& args) {
  const std::vector<std::string_view> views(args.begin(), args.end());
  std::ostringstream out, err;
  const int code = RunCommandLine(views, out, err);
  return {code, out.str(), err.str()};
}

bool Streams(const std::vector<std::string>& args) {
  const std::vector<std::string_view> views(args.begin(), args.end());
  return IsStreamingRun(ParseCommandLine(views).steps);
}

Surface RandomPicture(int width, int height, std::uint32_t seed) {
  std::mt19937 random(seed);
  Surface picture(width, height);
  for (ColourWord& pixel : picture.Pixels()) pixel = random() & 0x00FFFFFFu;
  return picture;
}

// The same steps with a right click after the picture, which whitens a
// canvas the press then covers: the whole-picture path, same result.
std::vector<std::string> Whole(std::vector<std::string> args) {
  args.insert(args.begin() + 2, "--right-click");
  return args;
}

TEST(StreamingRun, OnlyOnePictureOneMethodAndOneSaveAfterItStream) {
  struct Case {
    std::vector<std::string> args;
    bool streams;
  };
  const Case cases[] = {
      {{"--picture", "a.ppm", "--press", "ordered", "--save", "b.ppm"}, true},
      {{"--picture",      "a.ppm",   "--levels",
        "3,3,3",          "--press", "matrix-view",
        "--preset",       "2",       "--list-event",
        "--weights",      "equal",   "--press",
        "mono",           "--press", "index-view",
        "--save",         "b.png",   "--press",
        "supercell-view", "--size",  "4"},
       true},
      {{"--picture", "a.ppm", "--matrix", "m.txt", "--light", "linear", "--press", "custom",
        "--save", "b.bmp"},
       true},
      {{"--press", "ordered", "--save", "b.ppm"}, false},  // no picture
      {{"--levels", "3,3,3", "--picture", "a.ppm", "--press", "tile5", "--save", "b.ppm"}, false},
      {{"--picture", "a.ppm", "--press", "ordered"}, false},                     // no save
      {{"--picture", "a.ppm", "--save", "b.ppm", "--press", "ordered"}, false},  // save first
      {{"--picture", "a.ppm", "--press", "ordered", "--save", "b.ppm", "--save", "c.ppm"}, false},
      {{"--picture", "a.ppm", "--press", "ordered", "--press", "tile8", "--save", "b.ppm"}, false},
      {{"--picture", "a.ppm", "--press", "grey", "--press", "ordered", "--save", "b.ppm"}, false},
      {{"--picture", "a.ppm", "--press", "source", "--save", "b.ppm"}, false},
      {{"--picture", "a.ppm", "--right-click", "--press", "ordered", "--save", "b.ppm"}, false},
      {{"--picture", "a.ppm", "--press", "ordered", "--save", "b.jpg"}, false},  // not written
      {{"--picture", "a.ppm", "--press", "ordered", "--explain", "3,4", "--save", "b.ppm"}, false},
      {{"--picture", "a.gif", "--press", "ordered", "--save", "b.ppm"}, false},  // not read
      {{"--picture", "a.ppm", "--press", "ordered", "--picture", "c.ppm", "--save", "b.ppm"},
       false},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& arg : c.args) line += arg + " ";
    EXPECT_EQ(Streams(c.args), c.streams) << line;
  }
}

// Large enough for bands on several threads and, where a stage takes rows
// only in order, for more than one chunk of rows; no extent a multiple of
// a tile's.
constexpr int kWidth = 1103;
constexpr int kHeight = 1001;

TEST(StreamingRun, SavesWhatTheWholePictureRunSavesForEveryMethod) {
  TempDir dir;
  const std::string in = dir / "in.ppm";
  WriteBytes(in, PpmFile(RandomPicture(kWidth, kHeight, 13)));
  ASSERT_NE(OpenRowReader(in).reader, nullptr);
  WriteBytes(dir / "matrix.txt", "0 5 10 1 6\n11 2 7 12 3\n8 13 4 9 14\n");  // for custom
  const char* const levels[] = {"2,2,2", "3,5,7", "256,17,4"};
  int setting = 0;
  for (const CommandRow& row : CommandTable()) {
    if (KindOfPress(row.id) != PressKind::kRendersInBands) continue;
    for (int i = 0; i < 2; ++i, ++setting) {
      const char* light = i == 0 ? "srgb" : "linear";
      const std::vector<std::string> args = {"--picture", in,
                                             "--levels",  levels[setting % 3],
                                             "--size",    std::to_string(3 + setting % 9),
                                             "--matrix",  dir / "matrix.txt",
                                             "--light",   light,
                                             "--press",   std::string(row.cli_name),
                                             "--save",    dir / "s.ppm"};
      const std::string what =
          std::string(row.cli_name) + " at " + levels[setting % 3] + " in " + light + " light";
      ASSERT_TRUE(Streams(args)) << what;
      std::vector<std::string> whole = Whole(args);
      whole.back() = dir / "w.ppm";
      const Result streamed = RunTool(args);
      const Result held = RunTool(whole);
      ASSERT_EQ(streamed.code, 0) << what << ": " << streamed.err;
      ASSERT_EQ(held.code, 0) << what << ": " << held.err;
      EXPECT_TRUE(ReadBytes(dir / "s.ppm") == ReadBytes(dir / "w.ppm")) << what;
    }
  }
}

// Every format in and out, and rows stored bottom up, through the methods
// whose bands run side by side and the one whose bands follow in order.
TEST(StreamingRun, ReadsAndWritesEveryFormatAsTheWholePictureRun) {
  TempDir dir;
  // Rows in several blocks, and blocks that end inside a tile.
  constexpr int kRows = 207;
  const Surface picture = RandomPicture(kWidth, kRows, 5);
  std::string grey(static_cast<std::size_t>(kWidth) * kRows, '\0');
  for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<char>(i * 7 % 251);
  const std::pair<std::string, std::string> inputs[] = {
      {"bottom-up.bmp", Bmp24File(picture)},
      {"top-down.bmp", Bmp24File(picture, true)},
      {"in.png", PngFile(picture)},
      {"in.jpg", JpegFile(kWidth, kRows, grey, {.space = JCS_GRAYSCALE, .components = 1})},
  };
  for (const auto& [name, bytes] : inputs) {
    WriteBytes(dir / name, bytes);
    ASSERT_NE(OpenRowReader(dir / name).reader, nullptr) << name;
    for (const char* method : {"cluster8", "modified-random"}) {
      for (const char* suffix : {".ppm", ".bmp", ".png"}) {
        const std::vector<std::string> args = {"--picture", dir / name, "--levels", "4,3,5",
                                               "--press",   method,     "--save",   dir / "s"};
        std::vector<std::string> streamed_args = args;
        streamed_args.back() += suffix;
        std::vector<std::string> whole = Whole(args);
        whole.back() = dir / "w" + suffix;
        const std::string what = name + " by " + method + " to " + suffix;
        ASSERT_EQ(RunTool(streamed_args).code, 0) << what;
        ASSERT_EQ(RunTool(whole).code, 0) << what;
        EXPECT_TRUE(ReadBytes(streamed_args.back()) == ReadBytes(whole.back())) << what;
      }
    }
  }
}

// What streams has no limit but the format's; the whole-picture path names
// its own. An interlaced PNG can only be read whole, and still is.
TEST(StreamingRun, TakesPicturesBeyondTheWholePictureLimits) {
  TempDir dir;
  const int wide = kMaxPictureEdge + 3;
  WriteBytes(dir / "wide.ppm", PpmFile(RandomPicture(wide, 2, 3)));
  const std::vector<std::string> args = {"--picture", dir / "wide.ppm", "--press",
                                         "tile8",     "--save",         dir / "out.bmp"};
  const Result streamed = RunTool(args);
  ASSERT_EQ(streamed.code, 0) << streamed.err;
  EXPECT_EQ(ReadBytes(dir / "out.bmp").size(), 54u + 2 * ((3u * wide + 3) / 4 * 4));

  const Result whole = RunTool(Whole(args));
  EXPECT_EQ(whole.code, 2);
  EXPECT_NE(whole.err.find("at most " + std::to_string(kMaxPictureEdge) + " per side"),
            std::string::npos)
      << whole.err;

  WriteBytes(dir / "interlaced.png", PngFile(RandomPicture(45, 31, 4), true));
  EXPECT_EQ(OpenRowReader(dir / "interlaced.png").reader, nullptr);
  EXPECT_TRUE(OpenRowReader(dir / "interlaced.png").refusal.ok());
  const std::vector<std::string> interlaced = {
      "--picture", dir / "interlaced.png", "--press", "white-noise", "--save", dir / "i.png"};
  ASSERT_EQ(RunTool(interlaced).code, 0);
  std::vector<std::string> whole_interlaced = Whole(interlaced);
  whole_interlaced.back() = dir / "wi.png";
  ASSERT_EQ(RunTool(whole_interlaced).code, 0);
  EXPECT_TRUE(ReadBytes(dir / "i.png") == ReadBytes(dir / "wi.png"));
}

TEST(StreamingRun, DamageInTheMiddleLeavesNoFileAndTheOldOneWhole) {
  TempDir dir;
  std::string png = PngFile(RandomPicture(700, 500, 9));
  png[png.size() / 2] = static_cast<char>(png[png.size() / 2] ^ 0x5A);  // inside the IDAT data
  WriteBytes(dir / "damaged.png", png);
  ASSERT_NE(OpenRowReader(dir / "damaged.png").reader, nullptr);
  WriteBytes(dir / "out.ppm", "the old picture");
  const Result result =
      RunTool({"--picture", dir / "damaged.png", "--press", "ordered", "--save", dir / "out.ppm"});
  EXPECT_EQ(result.code, 2);
  EXPECT_EQ(result.err, "error: cannot read picture \"" + (dir / "damaged.png") +
                            "\": the picture data is corrupt or truncated\n");
  EXPECT_EQ(ReadBytes(dir / "out.ppm"), "the old picture");
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"damaged.png", "out.ppm"}));

  const Result fresh =
      RunTool({"--picture", dir / "damaged.png", "--press", "ordered", "--save", dir / "new.png"});
  EXPECT_EQ(fresh.code, 2);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"damaged.png", "out.ppm"}));
}

// The real executable, as its own process: its peak memory, from the
// kernel's count of the child's resident pages. That count starts from what
// the spawning process holds (it is a peak over both), so a run is bounded
// by a run that reads and writes nothing plus what it may add.
long PeakKibibytesOfRun(std::vector<std::string> args) {
  std::string program = TRAMELLE_CLI_PATH;
  std::vector<char*> argv = {program.data()};
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  return usage.ru_maxrss;
}

TEST(StreamingRun, HoldsAFewRowsPerThreadNotThePicture) {
  TempDir dir;
  // 72 MB as the two surfaces of the whole-picture path.
  constexpr int kWide = 6000;
  constexpr int kTall = 1500;
  {
    std::ofstream file(dir / "big.ppm", std::ios::binary);
    file << "P6\n" << kWide << " " << kTall << "\n255\n";
    std::string row(3 * kWide, '\0');
    for (int y = 0; y < kTall; ++y) {
      for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<char>((i * 13 + y) % 256);
      file.write(row.data(), static_cast<std::streamsize>(row.size()));
    }
  }
  const long baseline = PeakKibibytesOfRun({"--help"});
  const long streamed = PeakKibibytesOfRun({"--picture", dir / "big.ppm", "--levels", "4,4,4",
                                            "--press", "ordered", "--save", dir / "out.ppm"});
  const long whole = PeakKibibytesOfRun({"--picture", dir / "big.ppm", "--right-click", "--levels",
                                         "4,4,4", "--press", "ordered", "--save", dir / "w.ppm"});
  ASSERT_GT(baseline, 0);
  ASSERT_GT(streamed, 0);
  ASSERT_GT(whole, 0);
  EXPECT_TRUE(ReadBytes(dir / "out.ppm") == ReadBytes(dir / "w.ppm"));
  // The whole-picture run holds both surfaces; the streamed one a few
  // blocks of rows per thread. The address sanitizer keeps freed memory
  // aside for a while, so its builds hold more than the code asks for.
  EXPECT_GT(whole, 2 * 4 * kWide * kTall / 1024);
  if (kAddressSanitizer) return;
  EXPECT_LT(streamed - baseline, 24 * 1024) << "KiB at peak beyond a run of --help";
}

}  // namespace
}  // namespace tramelle::cli
