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

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/band_commands.h"
#include "app/command_table.h"
#include "app/control_ids.h"
#include "app/panel_state.h"
#include "app/program.h"
#include "cli/run.h"
#include "cli/step_roles.h"
#include "cli/steps.h"
#include "picture/picture_file.h"
#include "picture/row_reader.h"
#include "picture/row_writer.h"
#include "picture_files.h"
#include "temp_dir.h"
#include "tool_run.h"

extern char** environ;

namespace tramelle::cli {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::TempDir;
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

using Result = testing::ToolResult;
using testing::RunTool;

// Whether the picture at `path` is read a few rows at a time, never held
// whole.
bool ReadsRowsAsTheyCome(const std::string& path) {
  const StatusOr<std::unique_ptr<RowReader>> reader = OpenRowReader(path);
  return reader.ok() && !(*reader)->HoldsPicture();
}

bool Streams(const std::vector<std::string>& args) {
  const std::vector<std::string_view> views(args.begin(), args.end());
  const StatusOr<CommandLine> line = ParseCommandLine(views);
  return line.ok() && IsStreamingRun(line->steps);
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

// Runs `args`, which stream and end in --save PATH, and the whole-picture run
// of the same steps saved to `whole_path` instead: both succeed, with the
// same bytes.
void ExpectStreamedAsWhole(const std::vector<std::string>& args, const std::string& whole_path,
                           const std::string& what) {
  ASSERT_TRUE(Streams(args)) << what;
  std::vector<std::string> whole = Whole(args);
  whole.back() = whole_path;
  const Result streamed = RunTool(args);
  const Result held = RunTool(whole);
  ASSERT_EQ(streamed.code, 0) << what << ": " << streamed.err;
  ASSERT_EQ(held.code, 0) << what << ": " << held.err;
  EXPECT_TRUE(ReadBytes(args.back()) == ReadBytes(whole_path)) << what;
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
      // The source resized before the method, the canvas scaled after it.
      {{"--picture", "a.ppm", "--resize", "80x", "--resize", "x9", "--press", "ordered", "--scale",
        "3", "--scale", "2", "--save", "b.png"},
       true},
      {{"--picture", "a.ppm", "--press", "ordered", "--resize", "80x", "--save", "b.ppm"}, false},
      {{"--picture", "a.ppm", "--scale", "2", "--press", "ordered", "--save", "b.ppm"}, false},
      {{"--picture", "a.ppm", "--press", "ordered", "--save", "b.ppm", "--scale", "2"}, false},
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
  ASSERT_TRUE(ReadsRowsAsTheyCome(in));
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
      ExpectStreamedAsWhole(args, dir / "w.ppm", what);
    }
  }
}

// Error diffusion takes its rows in order, so its chunks are rendered while
// the last is written on a thread of its own: over several chunks of each
// side (a picture of a few megapixels), to a palette and to levels, read in
// any order (PPM) and in order (PNG), the whole-picture run's bytes; and a
// picture damaged after its first chunks stops every thread and leaves no
// file.
TEST(StreamingRun, DiffusesChunksInOrderAsTheWholePictureRun) {
  TempDir dir;
  const Surface picture = RandomPicture(900, 4100, 21);
  WriteBytes(dir / "in.ppm", PpmFile(picture));
  WriteBytes(dir / "in.png", PngFile(picture));
  struct Case {
    std::string picture;
    std::vector<std::string> settings;
  };
  const Case kCases[] = {
      {dir / "in.ppm", {"--palette", "pico8", "--press", "floyd-steinberg"}},
      {dir / "in.png", {"--palette", "eink-bwr", "--press", "atkinson"}},
      {dir / "in.ppm", {"--levels", "3,4,2", "--press", "jarvis"}},
  };
  for (const Case& c : kCases) {
    std::vector<std::string> args = {"--picture", c.picture};
    args.insert(args.end(), c.settings.begin(), c.settings.end());
    args.insert(args.end(), {"--save", dir / "s.ppm"});
    const std::string what = c.picture + " " + c.settings[1] + " " + c.settings[3];
    ExpectStreamedAsWhole(args, dir / "w.ppm", what);
  }
  std::string png = ReadBytes(dir / "in.png");
  png[png.size() * 3 / 4] = static_cast<char>(png[png.size() * 3 / 4] ^ 0x5A);
  WriteBytes(dir / "damaged.png", png);
  const Result damaged = RunTool({"--picture", dir / "damaged.png", "--palette", "pico8", "--press",
                                  "floyd-steinberg", "--save", dir / "out.ppm"});
  EXPECT_EQ(damaged.code, 2);
  EXPECT_EQ(damaged.err, "error: cannot read picture \"" + (dir / "damaged.png") +
                             "\": the picture data is corrupt or truncated\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "out.ppm"));
}

// Resizes and scales of a picture read in any order (PPM) and of one read
// in order (PNG), in every fit, against the whole-picture run: tall enough
// for several groups of bands.
TEST(StreamingRun, ResizesAndScalesAsTheWholePictureRun) {
  TempDir dir;
  const Surface picture = RandomPicture(301, 1203, 5);
  WriteBytes(dir / "in.ppm", PpmFile(picture));
  WriteBytes(dir / "in.png", PngFile(picture));
  ASSERT_TRUE(ReadsRowsAsTheyCome(dir / "in.png"));
  const std::vector<std::vector<std::string>> sizes = {
      {"--resize", "150x"},                                                   // shrink
      {"--resize", "x2900"},                                                  // enlarge
      {"--resize", "97x333", "--fit", "stretch"},                             // odd, both axes
      {"--resize", "1x1"},                                                    // one pixel
      {"--resize", "1x700", "--fit", "stretch"},                              // one column
      {"--resize", "200x90", "--fit", "cover"},                               // wide box
      {"--resize", "40x900", "--fit", "cover"},                               // tall box
      {"--resize", "200x90", "--fit", "contain", "--background", "#123456"},  // pillars
      {"--resize", "290x2000", "--background", "black"},                      // bars
      {"--resize", "640x", "--resize", "x101"},                               // twice
      {"--resize", "120x", "--scale", "3"},
      {"--scale", "2", "--scale", "3"},
  };
  for (const char* source : {"in.ppm", "in.png"}) {
    for (const std::vector<std::string>& size : sizes) {
      std::vector<std::string> args = {"--picture", dir / source};
      std::string what = source;
      for (const std::string& arg : size) what += " " + arg;
      // A scale is the canvas's: after the press.
      const auto scale = std::find(size.begin(), size.end(), "--scale");
      args.insert(args.end(), size.begin(), scale);
      args.insert(args.end(), {"--levels", "3,4,5", "--press", "ordered"});
      args.insert(args.end(), scale, size.end());
      args.insert(args.end(), {"--save", dir / "s.png"});
      ExpectStreamedAsWhole(args, dir / "w.png", what);
    }
  }
  // A box over the limits is refused as the whole-picture run refuses it,
  // and leaves no file.
  for (const std::vector<std::string>& refused :
       {std::vector<std::string>{"--resize", "16000x"}, {"--scale", "64", "--scale", "64"}}) {
    std::vector<std::string> args = {"--picture", dir / "in.ppm"};
    const bool scale = refused.front() == "--scale";
    if (!scale) args.insert(args.end(), refused.begin(), refused.end());
    args.insert(args.end(), {"--press", "ordered"});
    if (scale) args.insert(args.end(), refused.begin(), refused.end());
    args.insert(args.end(), {"--save", dir / "refused.png"});
    ASSERT_TRUE(Streams(args)) << refused.front();
    const Result streamed = RunTool(args);
    const Result held = RunTool(Whole(args));
    EXPECT_EQ(streamed.code, held.code) << refused.front();
    EXPECT_NE(streamed.code, 0) << refused.front();
    EXPECT_EQ(streamed.err, held.err) << refused.front();
    EXPECT_FALSE(fs::exists(dir / "refused.png")) << refused.front();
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
    ASSERT_TRUE(ReadsRowsAsTheyCome(dir / name)) << name;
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

// A random picture whose colours keep only the bits of `mask`, or, with no
// mask, of greys.
Surface MaskedPicture(int width, int height, std::uint32_t seed, ColourWord mask) {
  Surface picture = RandomPicture(width, height, seed);
  for (ColourWord& pixel : picture.Pixels())
    pixel = mask == 0 ? PackColour(RedOf(pixel), RedOf(pixel), RedOf(pixel)) : pixel & mask;
  return picture;
}

// A PNG's bit depth and colour type, from its header.
std::pair<int, int> PngDepthAndType(const std::string& png) {
  if (png.size() < 26) return {0, 0};
  return {static_cast<unsigned char>(png[24]), static_cast<unsigned char>(png[25])};
}

// The steps with `options` before them, streamed and (see Whole) held whole.
std::pair<std::vector<std::string>, std::vector<std::string>> StreamedAndWhole(
    const std::vector<std::string>& options, const std::vector<std::string>& steps) {
  std::vector<std::string> streamed = options;
  std::vector<std::string> whole = options;
  streamed.insert(streamed.end(), steps.begin(), steps.end());
  const std::vector<std::string> held = Whole(steps);
  whole.insert(whole.end(), held.begin(), held.end());
  return {streamed, whole};
}

// A PNG takes the smallest layout of the colours of the whole canvas, which
// the streamed run learns in a pass of its own before the one it encodes.
TEST(StreamingRun, SavesEachPngLayoutAsTheWholePictureRun) {
  TempDir dir;
  constexpr ColourWord kGrey = 0;
  struct Case {
    ColourWord mask;
    const char* method;
    const char* levels;
    const char* compression;
    std::pair<int, int> depth_and_type;  // what the canvas's colours call for
  };
  const Case cases[] = {
      {0xFFFFFF, "mono", "2,2,2", "7", {1, 0}},             // 2 greys
      {0x0000FF, "ordered", "4,2,2", "7", {2, 3}},          // 4 reds
      {kGrey, "ordered", "4,4,4", "9", {2, 0}},             // 4 greys
      {0xFFFFFF, "ordered", "2,2,2", "7", {4, 3}},          // 8 colours
      {kGrey, "modified-random", "16,16,16", "7", {4, 0}},  // 16 greys, rows in order
      {0xFFFFFF, "cluster8", "4,4,4", "7", {8, 3}},         // 64 colours
      {0xFFFFFF, "modified-random", "3,5,7", "3", {8, 3}},  // zlib, below 7
      {0xFFFFFF, "white-noise", "7,7,7", "7", {8, 2}},      // 343 colours: RGB
      {0xFFFFFF, "ordered", "256,256,256", "1", {8, 2}},
  };
  std::uint32_t seed = 0;
  for (const Case& c : cases) {
    WriteBytes(dir / "in.ppm", PpmFile(MaskedPicture(kWidth, 203, ++seed, c.mask)));
    const auto [streamed, whole] = StreamedAndWhole(
        {"--png-compression", c.compression}, {"--picture", dir / "in.ppm", "--levels", c.levels,
                                               "--press", c.method, "--save", dir / "s.png"});
    const std::string what = std::string(c.method) + " at " + c.levels;
    ASSERT_EQ(RunTool(streamed).code, 0) << what;
    const std::string png = ReadBytes(dir / "s.png");
    EXPECT_EQ(PngDepthAndType(png), c.depth_and_type) << what;
    ASSERT_EQ(RunTool(whole).code, 0) << what;
    EXPECT_TRUE(png == ReadBytes(dir / "s.png")) << what;
  }
}

// A camera picture tagged to be turned is read whole, since turning it
// needs all of it; one tagged "as stored", or read with --no-orient,
// streams. Both come out as the whole-picture run saves them.
TEST(StreamingRun, TurnsTaggedCameraPicturesAsTheWholePictureRun) {
  TempDir dir;
  const auto tagged = [](bool png, const Surface& picture, int orientation) {
    const std::string exif = orientation == 0 ? "" : testing::ExifWithOrientation(orientation);
    const std::vector<std::string> rows = testing::RgbRows(picture);
    if (png) {
      testing::PngLayout layout;
      if (!exif.empty()) layout.chunks = {{"eXIf", exif}};
      return PngFile(picture.width(), picture.height(), layout, rows);
    }
    testing::JpegLayout layout;
    if (!exif.empty()) layout.exif = std::string("Exif\0\0", 6) + exif;
    std::string samples;
    for (const std::string& row : rows) samples += row;
    return JpegFile(picture.width(), picture.height(), samples, layout);
  };
  const Surface picture = RandomPicture(301, 203, 21);
  for (const bool png : {false, true}) {
    const std::string in = dir / (png ? "in.png" : "in.jpg");
    for (const int orientation : {0, 1, 3, 6}) {  // 0: no tag
      WriteBytes(in, tagged(png, picture, orientation));
      for (const bool orient : {true, false}) {
        const auto [streamed, whole] = StreamedAndWhole(
            orient ? std::vector<std::string>{} : std::vector<std::string>{"--no-orient"},
            {"--picture", in, "--levels", "3,3,3", "--press", "cluster8", "--save", dir / "s.png"});
        const std::string what =
            in + " tagged " + std::to_string(orientation) + (orient ? "" : " read as stored");
        ASSERT_EQ(RunTool(streamed).code, 0) << what;
        const std::string saved = ReadBytes(dir / "s.png");
        ASSERT_EQ(RunTool(whole).code, 0) << what;
        EXPECT_TRUE(saved == ReadBytes(dir / "s.png")) << what;
      }
    }
    // Beyond the whole-picture limits: only the picture that needs no
    // turning is saved.
    const Surface wide = MaskedPicture(kMaxPictureEdge + 3, 2, 22, 0xFFFFFF);
    for (const int orientation : {1, 6}) {
      WriteBytes(in, tagged(png, wide, orientation));
      for (const bool orient : {true, false}) {
        std::vector<std::string> args = {"--picture", in,     "--levels", "2,2,2",
                                         "--press",   "mono", "--save",   dir / "wide.png"};
        if (!orient) args.insert(args.begin(), "--no-orient");
        const Result result = RunTool(args);
        const std::string what =
            in + " tagged " + std::to_string(orientation) + (orient ? "" : " read as stored");
        if (orient && orientation == 6) {
          EXPECT_EQ(result.code, 2) << what;
          EXPECT_NE(result.err.find("at most " + std::to_string(kMaxPictureEdge) + " per side"),
                    std::string::npos)
              << what << ": " << result.err;
        } else {
          EXPECT_EQ(result.code, 0) << what << ": " << result.err;
          EXPECT_EQ(PngDepthAndType(ReadBytes(dir / "wide.png")), std::pair(1, 0)) << what;
        }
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
  const StatusOr<std::unique_ptr<RowReader>> held = OpenRowReader(dir / "interlaced.png");
  ASSERT_TRUE(held.ok()) << held.status().english();
  EXPECT_TRUE((*held)->HoldsPicture());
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
  ASSERT_TRUE(ReadsRowsAsTheyCome(dir / "damaged.png"));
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

// A camera picture to a PNG: rows from the decoder twice, the first time
// for the colours, never the picture whole.
TEST(StreamingRun, SavesAPngOfAJpegInAFewRowsPerThread) {
  TempDir dir;
  constexpr int kWide = 6000;
  constexpr int kTall = 1500;
  std::string samples(3 * static_cast<std::size_t>(kWide) * kTall, '\0');
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<char>((i % 3 * 85 + i / 3 % kWide / 24 + i / (3 * kWide)) % 256);
  WriteBytes(dir / "big.jpg", JpegFile(kWide, kTall, samples, {.quality = 90}));
  std::string().swap(samples);
  const long baseline = PeakKibibytesOfRun({"--help"});
  const long streamed = PeakKibibytesOfRun({"--picture", dir / "big.jpg", "--levels", "4,4,4",
                                            "--press", "ordered", "--save", dir / "out.png"});
  const long whole = PeakKibibytesOfRun({"--picture", dir / "big.jpg", "--right-click", "--levels",
                                         "4,4,4", "--press", "ordered", "--save", dir / "w.png"});
  ASSERT_GT(baseline, 0);
  ASSERT_GT(streamed, 0);
  ASSERT_GT(whole, 0);
  const std::string png = ReadBytes(dir / "out.png");
  EXPECT_EQ(PngDepthAndType(png), std::pair(8, 3));  // a palette of the 64 colours
  EXPECT_TRUE(png == ReadBytes(dir / "w.png"));
  EXPECT_GT(whole, 2 * 4 * kWide * kTall / 1024);
  if (kAddressSanitizer) return;
  EXPECT_LT(streamed - baseline, 24 * 1024) << "KiB at peak beyond a run of --help";
}

// A shrink so steep that one band reaches more of the picture than a picture
// held whole may hold is refused before any row is read.
TEST(StreamingRun, RefusesAResizeWhoseBandReachesTooFar) {
  TempDir dir;
  // Sparse: the rows are there, as zeros, without taking the disk.
  const std::string header = "P6\n9000 9000\n255\n";
  WriteBytes(dir / "huge.ppm", header);
  fs::resize_file(dir / "huge.ppm", header.size() + std::uintmax_t{3} * 9000 * 9000);
  const Result refused = RunTool({"--picture", dir / "huge.ppm", "--resize", "1x1", "--press",
                                  "ordered", "--save", dir / "o.png"});
  EXPECT_NE(refused.code, 0);
  EXPECT_EQ(refused.err,
            "error: --resize: resizing 9000x9000 to 1x1 reads more than 70000000 pixels at a "
            "time\n");
  EXPECT_FALSE(fs::exists(dir / "o.png"));
}

// A streamed resize holds the source rows its bands reach, which grow with
// the width and the shrink but not with the height: a picture twice as tall,
// both of more bands than run at once, peaks at about the same, where the
// whole-picture run holds it whole.
TEST(StreamingRun, ResizesInMemoryThatDoesNotGrowWithTheHeight) {
  TempDir dir;
  constexpr int kWide = 3000;
  const auto write_ppm = [&](const std::string& path, int tall) {
    std::ofstream file(path, std::ios::binary);
    file << "P6\n" << kWide << " " << tall << "\n255\n";
    std::string row(3 * kWide, '\0');
    for (int y = 0; y < tall; ++y) {
      for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<char>((i * 7 + y) % 256);
      file.write(row.data(), static_cast<std::streamsize>(row.size()));
    }
  };
  write_ppm(dir / "short.ppm", 6000);
  write_ppm(dir / "tall.ppm", 12000);
  const auto run = [&](const std::string& picture, bool whole) {
    std::vector<std::string> args = {
        "--picture", picture,   "--resize", "750x",   "--press",
        "ordered",   "--scale", "2",        "--save", dir / (whole ? "w.png" : "s.png")};
    return PeakKibibytesOfRun(whole ? Whole(args) : args);
  };
  const long short_streamed = run(dir / "short.ppm", false);
  const long tall_streamed = run(dir / "tall.ppm", false);
  const long tall_whole = run(dir / "tall.ppm", true);
  ASSERT_GT(short_streamed, 0);
  ASSERT_GT(tall_streamed, 0);
  ASSERT_GT(tall_whole, 0);
  EXPECT_TRUE(ReadBytes(dir / "s.png") == ReadBytes(dir / "w.png"));
  EXPECT_GT(tall_whole, 4 * kWide * 12000 / 1024);
  if (kAddressSanitizer) return;
  EXPECT_LT(tall_streamed - short_streamed, 8 * 1024) << "KiB at peak beyond the short picture's";
  EXPECT_LT(tall_streamed, tall_whole / 2);
}

// ---- a picture replaced or changed between the two passes of a PNG save ----

// The steps of a streamed PNG save of `picture`, and the whole-picture save
// of the same steps to `whole`, which is what the streamed save must write.
struct PngSave {
  std::vector<Step> steps;
  std::string out;
};

// Seven levels a channel: a grid of more colours than a palette holds, so
// that the PNG's layout is known only after a first pass over the rows.
constexpr int kPastPaletteLevels = 7;

PngSave StreamedPngSave(const TempDir& dir, const std::string& picture, const std::string& whole) {
  // No settings: the streamed run below has no step runner for them, and
  // sets the level boxes itself.
  const std::vector<std::string> args = {"--picture", picture,  "--press",
                                         "ordered",   "--save", dir / "out.png"};
  std::vector<std::string> whole_args = Whole(args);
  whole_args.back() = whole;
  whole_args.insert(whole_args.begin(), {"--levels", std::to_string(kPastPaletteLevels)});
  EXPECT_EQ(RunTool(whole_args).code, 0);
  const std::vector<std::string_view> views(args.begin(), args.end());
  const StatusOr<CommandLine> line = ParseCommandLine(views);
  EXPECT_TRUE(line.ok());
  return {line.ok() ? line->steps : std::vector<Step>{}, dir / "out.png"};
}

Result RunStreamedWithHook(const PngSave& save, const std::function<void()>& between_passes) {
  PanelState panel;
  const std::string levels = std::to_string(kPastPaletteLevels);
  for (const int box : {kRedLevelBox, kGreenLevelBox, kBlueLevelBox})
    panel.SetBoxText(box, std::u16string(levels.begin(), levels.end()));
  Program program(panel, Surface(1, 1));
  std::ostringstream err;
  const int code =
      RunStreaming(save.steps, RunOptions{}, program, [](const Step&) { return Status::Ok(); }, err,
                   {.between_passes = between_passes});
  return {code, {}, err.str()};
}

TEST(StreamingRun, APictureRenamedIntoPlaceBetweenThePassesIsNeverRead) {
  for (const char* name : {"in.png", "in.ppm", "in.jpg"}) {
    TempDir dir;
    const std::string picture = dir / name;
    const Surface first = RandomPicture(301, 203, 21);
    const Surface second = RandomPicture(301, 203, 22);  // the same size
    const auto file_of = [&](const Surface& surface) {
      if (std::string_view(name).ends_with(".png")) return PngFile(surface);
      if (std::string_view(name).ends_with(".ppm")) return PpmFile(surface);
      std::string grey(surface.pixel_count(), '\0');
      for (std::size_t i = 0; i < grey.size(); ++i)
        grey[i] = static_cast<char>(RedOf(surface.Pixels()[i]));
      return JpegFile(surface.width(), surface.height(), grey,
                      {.space = JCS_GRAYSCALE, .components = 1});
    };
    WriteBytes(picture, file_of(first));
    WriteBytes(dir / "other", file_of(second));
    const PngSave save = StreamedPngSave(dir, picture, dir / "whole.png");
    int replaced = 0;
    const Result result = RunStreamedWithHook(save, [&] {
      fs::rename(dir / "other", picture);  // as `mv other in.png` does
      ++replaced;
    });
    EXPECT_EQ(replaced, 1) << name;
    ASSERT_EQ(result.code, 0) << name << ": " << result.err;
    EXPECT_TRUE(ReadBytes(save.out) == ReadBytes(dir / "whole.png")) << name;
  }
}

TEST(StreamingRun, APictureChangedInPlaceBetweenThePassesIsRefused) {
  TempDir dir;
  const std::string picture = dir / "in.png";
  WriteBytes(picture, PngFile(RandomPicture(301, 203, 23)));
  const PngSave save = StreamedPngSave(dir, picture, dir / "whole.png");
  WriteBytes(save.out, "the old picture");
  const Result result = RunStreamedWithHook(save, [&] {
    // The same file, rewritten through its name: the descriptor held sees it.
    WriteBytes(picture, PngFile(RandomPicture(301, 203, 24)) + "trailing bytes");
  });
  EXPECT_EQ(result.code, 2);
  EXPECT_EQ(result.err,
            "error: cannot read picture \"" + picture + "\": the file changed while it was read\n");
  EXPECT_EQ(ReadBytes(save.out), "the old picture");
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"in.png", "out.png", "whole.png"}));
}

// Each picture of --each takes the same streamed save, and so the same
// second pass on the file first opened: a picture wider than a picture held
// whole may be is saved as a PNG only by it.
TEST(StreamingRun, EachPictureOfABatchStreamsItsPngSave) {
  TempDir dir;
  const int wide = kMaxPictureEdge + 3;
  WriteBytes(dir / "a.ppm", PpmFile(RandomPicture(wide, 2, 31)));
  WriteBytes(dir / "b.ppm", PpmFile(RandomPicture(wide, 3, 32)));
  const Result batch = RunTool(
      {"--press", "ordered", "--save", dir / "{name}.png", "--each", dir / "a.ppm", dir / "b.ppm"});
  ASSERT_EQ(batch.code, 0) << batch.err;
  const auto be32 = [](const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t k = 0; k < 4; ++k)
      value = value << 8 | static_cast<std::uint8_t>(bytes[at + k]);
    return value;
  };
  for (const auto& [name, rows] : {std::pair{"a", 2u}, std::pair{"b", 3u}}) {
    const std::string png = ReadBytes(dir / (std::string(name) + ".png"));
    ASSERT_GT(png.size(), 24u) << name;
    EXPECT_EQ(png.substr(12, 4), "IHDR") << name;
    EXPECT_EQ(be32(png, 16), static_cast<std::uint32_t>(wide)) << name;
    EXPECT_EQ(be32(png, 20), rows) << name;
  }
}

// Rows whose second pass holds a colour the first did not are refused, not
// written with another colour in its place.
TEST(SaveRowsSafely, RefusesASecondPassWithAColourTheFirstDidNotHold) {
  TempDir dir;
  int pass = 0;
  const Status saved = SaveRowsSafely(dir / "out.png", 4, 2, [&](RowWriter& writer) {
    const ColourWord last = pass++ == 0 ? 0x000000FFu : 0x0000FF00u;
    const std::vector<ColourWord> rows = {0, 0xFFFFFFu, 0, 0xFFFFFFu, 0, 0, 0, last};
    return writer.WriteRows(0, 2, rows);
  });
  EXPECT_EQ(pass, 2);
  EXPECT_EQ(saved.english(), "a row holds a colour that the picture's first pass did not");
  EXPECT_TRUE(dir.Names().empty());
}

}  // namespace
}  // namespace tramelle::cli
