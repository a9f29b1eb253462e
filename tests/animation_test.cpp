// Animations: GIF and WebP frames, delays and loop counts kept through the
// readers and writers (checked by an independent codec, Pillow), every
// frame dithered by tramelle-cli as that frame alone would be, the flicker
// figure, and broken or oversized animations refused with nothing written.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "picture/animation_file.h"
#include "picture/picture_file.h"
#include "temp_dir.h"
#include "tool_run.h"

namespace tramelle {
namespace {

using testing::RunTool;
using testing::TempDir;
using testing::ToolResult;

// Gives what the command writes to standard output. The exit status is not passed on: a command
// that fails shows itself through missing or short output, which the callers compare with what
// they expect.
std::string Shell(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char block[1 << 16];
  // Appended by count and not as a C string, because raw pixel data holds zero bytes that would
  // end the text early.
  for (std::size_t n; (n = fread(block, 1, sizeof block, pipe)) > 0;) out.append(block, n);
  pclose(pipe);
  return out;
}

// The macro is a string literal joined to its neighbours at compile time. args reaches the shell
// unquoted, so paths in it must hold no blanks or characters special to the shell.
std::string Pillow(const std::string& args) {
  return Shell("/usr/bin/python3 " TRAMELLE_TESTS_DIR "/pillow_pictures.py " + args);
}

// 48x32 frames: a still background of 16 colours and a black square moving
// right by 8 pixels a frame.
Animation MovingSquare(std::vector<int> delays, std::optional<int> loop_count) {
  // The number of delays sets the number of frames. The delays used in these tests are multiples
  // of 10 ms because a GIF stores hundredths of a second, and another value could not come back
  // unchanged.
  Animation animation;
  animation.loop_count = loop_count;
  for (std::size_t k = 0; k < delays.size(); ++k) {
    Surface frame(48, 32);
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 48; ++x) {
        // The remainder runs from 0 to 15, so shade is a multiple of 16 up to 240. At x=1, y=0 it
        // is 5 * 16 = 80, giving the colour (80, 175, 96). With black that makes at most 17
        // colours, well within a GIF table of 256, so no colour is lost in writing.
        const int shade = ((x * 5 + y * 3) % 16) * 16;
        frame.Row(y)[static_cast<std::size_t>(x)] = PackColour(shade, 255 - shade, 96);
      }
    }
    for (int y = 12; y < 20; ++y) {
      // Frame 0 has the square in columns 4 to 11, frame 1 in 12 to 19. The right edge 12 + 8k
      // must not pass 48, so k may be 4 at most: a sixth delay would write beyond the row.
      // Successive squares do not overlap, so each step also uncovers background where the last
      // one stood.
      for (int x = 4 + 8 * static_cast<int>(k); x < 12 + 8 * static_cast<int>(k); ++x) {
        frame.Row(y)[static_cast<std::size_t>(x)] = PackColour(0, 0, 0);
      }
    }
    animation.frames.push_back({std::move(frame), delays[k]});
  }
  return animation;
}

// Three bytes a pixel, row after row, without header or padding. The same layout serves as
// expected output and as the raw input given to Pillow, so a change here must be matched in the
// script.
std::string RgbBytes(const Surface& picture) {
  std::string bytes;
  for (const ColourWord c : picture.Pixels()) {
    bytes += static_cast<char>(RedOf(c));
    bytes += static_cast<char>(GreenOf(c));
    bytes += static_cast<char>(BlueOf(c));
  }
  return bytes;
}

// What Pillow's "frames" command writes for `animation`.
std::string PillowDescription(const Animation& animation) {
  // front() needs at least one frame; an empty animation must not be passed in. The size of the
  // first frame stands for the whole animation.
  const Surface& first = animation.frames.front().picture;
  // A missing loop count is written as -1 to keep it apart from 0. Two frames of 100 ms with loop
  // count 3 give "2 3 48 32", then two lines of "100", then 2 * 48 * 32 * 3 = 9216 bytes of
  // pixels.
  std::string text = std::to_string(animation.frames.size()) + " " +
                     std::to_string(animation.loop_count.value_or(-1)) + " " +
                     std::to_string(first.width()) + " " + std::to_string(first.height()) + "\n";
  for (const AnimationFrame& frame : animation.frames) {
    text += std::to_string(frame.delay_ms) + "\n";
  }
  for (const AnimationFrame& frame : animation.frames) text += RgbBytes(frame.picture);
  return text;
}

// The suffix picks the format, for our writer through the file name and for Pillow through the
// kind derived from it.
struct FileCase {
  const char* suffix;
  std::vector<int> delays;
  std::optional<int> loop_count;
};

// WebP states a loop count always; a GIF may say none.
const std::vector<FileCase> kFileCases = {
    {".gif", {70, 120, 40, 500}, 0},      {".gif", {100, 100}, 3},
    {".gif", {30, 60, 90}, std::nullopt}, {".webp", {70, 120, 40, 500}, 0},
    {".webp", {250, 10, 1000}, 5},
};

// Pillow's reading comes before our own. Checked by our reader alone, a mistake made alike in
// writer and reader would cancel out and go unseen.
TEST(AnimationFiles, WrittenFramesDelaysAndLoopReadBackByPillow) {
  TempDir dir;
  int n = 0;
  for (const FileCase& c : kFileCases) {
    const Animation animation = MovingSquare(c.delays, c.loop_count);
    const std::string path = dir / ("out" + std::to_string(n++) + c.suffix);
    ASSERT_TRUE(SaveAnimationFile(animation, path).ok()) << path;
    EXPECT_EQ(Pillow("frames " + path), PillowDescription(animation)) << path;
    StatusOr<Animation> back = LoadAnimationFile(path);
    ASSERT_TRUE(back.ok()) << back.status().english();
    EXPECT_EQ(*back, animation) << path;
  }
}

// The other direction: Pillow writes and our reader reads. An encoder may store just the part of a
// frame that changed, so the reader has to build whole frames for the comparison to hold.
TEST(AnimationFiles, FramesPillowWritesAreReadComposed) {
  TempDir dir;
  int n = 0;
  for (const FileCase& c : kFileCases) {
    const Animation animation = MovingSquare(c.delays, c.loop_count);
    const std::string raw = dir / "frames.rgb";
    {
      // The inner block ends the life of the stream, so the bytes are flushed and the file closed
      // before Pillow opens it.
      std::ofstream out(raw, std::ios::binary);
      for (const AnimationFrame& frame : animation.frames) out << RgbBytes(frame.picture);
    }
    std::string delays;
    // Joined with commas and no blank, as in 70,120,40,500, so that the shell passes the list on
    // as one argument.
    for (const int d : c.delays) {
      if (!delays.empty()) delays += ',';
      delays += std::to_string(d);
    }
    const std::string kind = std::string(c.suffix) == ".gif" ? "gif" : "webp";
    const std::string path = dir / ("pillow" + std::to_string(n++) + c.suffix);
    Pillow("encode-frames " + raw + " 48 32 " + path + " " + kind + " " +
           std::to_string(c.loop_count.value_or(-1)) + " " + delays);
    // What Pillow prints while encoding is not looked at. If it wrote no file, this load is where
    // it shows.
    StatusOr<Animation> read = LoadAnimationFile(path);
    ASSERT_TRUE(read.ok()) << path << ": " << read.status().english();
    EXPECT_EQ(*read, animation) << path;
    // The first frame alone, as a picture is read, with the frame count told.
    Surface first;
    PictureExtras extras;
    ASSERT_TRUE(LoadPictureFile(path, first, {}, &extras).ok());
    EXPECT_EQ(first, animation.frames.front().picture) << path;
    EXPECT_EQ(extras.frame_count, static_cast<int>(c.delays.size())) << path;
  }
}

// One frame of a GIF written with giflib itself: its rectangle of indices,
// its disposal (0..3) and transparent index (-1 for none).
struct GifFrame {
  int left, top, width, height;
  // Holds width * height entries, row by row. WriteGifFrames takes its rows from here by offset
  // and does not check the length.
  std::vector<GifPixelType> indices;
  int disposal;
  int transparent;
};

// The number of colours must be a power of two, or giflib makes no colour map. The callers use 4
// and 2. The function is void so that ASSERT can be used in it.
void WriteGifFrames(const std::string& path, int width, int height,
                    const std::vector<GifColorType>& colours, const std::vector<GifFrame>& frames) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  ASSERT_NE(gif, nullptr);
  ColorMapObject* map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
  // The graphics control extension written below belongs to GIF89a, so that version is asked for
  // before the screen descriptor is put.
  EGifSetGifVersion(gif, true);
  ASSERT_NE(EGifPutScreenDesc(gif, width, height, 8, 0, map), GIF_ERROR);
  for (const GifFrame& frame : frames) {
    // The first byte holds the disposal from bit 2 up and the transparency flag in bit 0: disposal
    // 3 with a transparent index gives 3 << 2 | 1 = 13. Then comes the delay, low byte first: 10
    // hundredths, or 100 ms. The last byte is the transparent index, 0 when there is none, and
    // readers ignore it while the flag is off.
    const GifByteType control[4] = {
        static_cast<GifByteType>(frame.disposal << 2 | (frame.transparent >= 0 ? 1 : 0)), 10, 0,
        static_cast<GifByteType>(std::max(frame.transparent, 0))};
    // The control block applies to the image that comes after it, so it has to be written before
    // the image descriptor.
    ASSERT_NE(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control), GIF_ERROR);
    ASSERT_NE(
        EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height, false, nullptr),
        GIF_ERROR);
    // A copy, because EGifPutLine takes a pointer to non-const pixels while the frame is const.
    std::vector<GifPixelType> indices = frame.indices;
    for (int y = 0; y < frame.height; ++y) {
      ASSERT_NE(EGifPutLine(gif, indices.data() + y * frame.width, frame.width), GIF_ERROR);
    }
  }
  GifFreeMapObject(map);
  // Closing writes the GIF trailer, so the file is complete only after this call.
  ASSERT_NE(EGifCloseFile(gif, &error), GIF_ERROR);
}

// Rows of letters: W white, R red, G green, B blue, K black.
Surface Rows(const std::vector<std::string>& rows) {
  // The first row sets the width, so there must be at least one row and none may be shorter than
  // it. A letter not named in the chain below gives white, as W does.
  Surface picture(static_cast<int>(rows.front().size()), static_cast<int>(rows.size()));
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      const char c = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
      picture.SetPixel(x, y,
                       c == 'R'   ? PackColour(255, 0, 0)
                       : c == 'G' ? PackColour(0, 255, 0)
                       : c == 'B' ? PackColour(0, 0, 255)
                       : c == 'K' ? PackColour(0, 0, 0)
                                  : kWhite);
    }
  }
  return picture;
}

TEST(AnimationFiles, GifFramesFollowTheirDisposalAndTransparency) {
  TempDir dir;
  const std::string path = dir / "disposed.gif";
  // Indices: 0 red, 1 green, 2 blue, 3 black.
  WriteGifFrames(path, 8, 4, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0}},
                 {
                     {0, 0, 8, 4, std::vector<GifPixelType>(32, 0), 1, -1},  // left in place
                     {0, 0, 4, 4, std::vector<GifPixelType>(16, 1), 2, -1},  // then to white
                     // Two transparent columns, two blue; then back to what was before.
                     {2, 0, 4, 2, {3, 3, 2, 2, 3, 3, 2, 2}, 3, 3},
                     {6, 2, 2, 2, std::vector<GifPixelType>(4, 3), 0, -1},
                 });
  StatusOr<Animation> read = LoadAnimationFile(path);
  ASSERT_TRUE(read.ok()) << read.status().english();
  // Frame 1 is cleared to white after it is shown. Frame 2 covers columns 2 to 5 of the top two
  // rows: index 3 is transparent there, so columns 2 and 3 show the white beneath and 4 and 5 turn
  // blue. Its disposal puts back what was there, so the blue is red again in frame 3. There the
  // same index 3 paints black, because that frame has no transparent index.
  const std::vector<Surface> expected = {
      Rows({"RRRRRRRR", "RRRRRRRR", "RRRRRRRR", "RRRRRRRR"}),
      Rows({"GGGGRRRR", "GGGGRRRR", "GGGGRRRR", "GGGGRRRR"}),
      Rows({"WWWWBBRR", "WWWWBBRR", "WWWWRRRR", "WWWWRRRR"}),
      Rows({"WWWWRRRR", "WWWWRRRR", "WWWWRRKK", "WWWWRRKK"}),
  };
  ASSERT_EQ(read->frames.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(read->frames[k].picture, expected[k]) << "frame " << k;
    EXPECT_EQ(read->frames[k].delay_ms, 100);
  }
  // WriteGifFrames puts no loop extension in the file, and that must read as no count rather than
  // as 0.
  EXPECT_EQ(read->loop_count, std::nullopt);
}

// A file of `animation` cut to `keep` of its bytes.
std::string CutFile(const TempDir& dir, const Animation& animation, const std::string& suffix,
                    double keep) {
  const std::string whole = dir / ("whole" + suffix);
  EXPECT_TRUE(SaveAnimationFile(animation, whole).ok());
  const auto size = std::filesystem::file_size(whole);
  const std::string cut = dir / ("cut" + suffix);
  // The names depend on the suffix alone, so a later case with the same suffix meets the cut file
  // of an earlier one. Without overwrite_existing the copy would throw.
  std::filesystem::copy_file(whole, cut, std::filesystem::copy_options::overwrite_existing);
  // The product is rounded down to whole bytes. A keep of 1.0 leaves the file at its full length.
  std::filesystem::resize_file(cut, static_cast<std::uintmax_t>(static_cast<double>(size) * keep));
  return cut;
}

TEST(AnimationFiles, BrokenOrOversizedAnimationsAreRefusedAndNothingIsWritten) {
  TempDir dir;
  // A frame has 48 * 32 = 1536 pixels and the four together 6144. The limit of three frames, 4608,
  // lets any one through and refuses the sum.
  const Animation animation = MovingSquare({10, 20, 30, 40}, 0);
  struct Case {
    const char* suffix;
    double keep;  // of the file's bytes
    PictureLimits limits;
    const char* reason;
  };
  // Each frame is within the limits of the last cases, the four together not.
  const Case cases[] = {
      {".gif", 0.8, {}, "the picture data is corrupt or truncated"},
      {".gif", 0.5, {}, "the picture data is corrupt or truncated"},
      {".webp", 0.8, {}, "the picture data is corrupt or truncated"},
      {".gif", 1.0, {.max_pixels = 3 * 48 * 32}, "the animation's frames hold more than 4608"},
      {".webp", 1.0, {.max_pixels = 3 * 48 * 32}, "the animation's frames hold more than 4608"},
  };
  for (const Case& c : cases) {
    const std::string path = CutFile(dir, animation, c.suffix, c.keep);
    StatusOr<Animation> read = LoadAnimationFile(path, c.limits);
    ASSERT_FALSE(read.ok()) << path << " " << c.keep;
    EXPECT_NE(read.status().english().find(c.reason), std::string::npos) << read.status().english();
    // These files are whole and are refused only for the limits passed to the reader above. The
    // tool is not given those limits, so its run is tried on the cut files alone.
    if (c.keep == 1.0) continue;
    const std::string out = dir / (std::string("result") + c.suffix);
    const ToolResult run = RunTool({"--picture", path, "--press", "ordered", "--save", out});
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.err.find("error: cannot read picture"), std::string::npos) << run.err;
    // The save must leave no file behind, not even an empty or partial one, when the picture could
    // not be read.
    EXPECT_FALSE(std::filesystem::exists(out)) << out;
  }
  // Frames far larger than a screen of one pixel: within the limits each,
  // not together, though the screens they make are.
  const std::string large = dir / "large.gif";
  // Each frame has 64 * 64 = 4096 pixels on a screen of 1x1. Two make 8192 and still fit the limit
  // of 8193; the third brings the sum to 12288. Counting screens instead of frames would give 3
  // and let the file pass.
  const GifFrame frame{0, 0, 64, 64, std::vector<GifPixelType>(64 * 64, 1), 1, -1};
  WriteGifFrames(large, 1, 1, {{0, 0, 0}, {9, 9, 9}}, {frame, frame, frame});
  StatusOr<Animation> read = LoadAnimationFile(large, {.max_pixels = 2 * 64 * 64 + 1});
  ASSERT_FALSE(read.ok());
  EXPECT_NE(read.status().english().find("the animation's frames hold more than 8193 pixels"),
            std::string::npos)
      << read.status().english();
  // The sum may equal the limit: 12288 pixels are accepted at a limit of 12288.
  EXPECT_TRUE(LoadAnimationFile(large, {.max_pixels = 3 * 64 * 64}).ok());
}

// The frames of `path` as our reader gives them.
Animation Read(const std::string& path) {
  // A failed read is reported and gives an animation without frames. The callers assert the number
  // of frames before they index into it, so they stop there.
  StatusOr<Animation> read = LoadAnimationFile(path);
  EXPECT_TRUE(read.ok()) << path << ": " << (read.ok() ? "" : read.status().english());
  return read.ok() ? *std::move(read) : Animation{};
}

// The tool is run once on the animation and once on each frame saved as a picture, with the same
// steps, and the results must agree pixel for pixel. For the methods that draw at random, this
// means each frame gets the draw that a run of its own would get.
TEST(AnimationRuns, EveryFrameIsDitheredAsThatFrameAloneWithItsDelaysAndLoop) {
  TempDir dir;
  const Animation animation = MovingSquare({70, 120, 40, 500}, 2);
  const std::string in = dir / "in.gif";
  ASSERT_TRUE(SaveAnimationFile(animation, in).ok());
  std::vector<std::string> frame_files;
  for (std::size_t k = 0; k < animation.frames.size(); ++k) {
    // PNG keeps the pixels exactly, so a difference found later comes from the processing and not
    // from storing the frame.
    frame_files.push_back(dir / ("frame" + std::to_string(k) + ".png"));
    ASSERT_TRUE(SavePictureFile(animation.frames[k].picture, frame_files.back()).ok());
  }
  // Methods of every kind: by matrix, by a matrix or a field drawn at
  // random, by noise, by error diffusion, and to a palette.
  const std::vector<std::vector<std::string>> settings = {
      {"--press", "ordered"},
      {"--press", "random-matrix"},
      {"--levels", "3", "--press", "blue64"},
      {"--press", "modified-random"},
      {"--press", "floyd-steinberg"},
      {"--palette", "pico8", "--press", "cluster8"},
      {"--press", "ordered", "--scale", "2"},
      {"--resize", "24x16", "--press", "atkinson"},
  };
  // Eight settings in two formats, each with one run for the animation and four for its frames: 80
  // runs of the tool. Another setting adds ten.
  for (const std::vector<std::string>& steps : settings) {
    for (const char* suffix : {".gif", ".webp"}) {
      std::vector<std::string> args = {"--picture", in};
      args.insert(args.end(), steps.begin(), steps.end());
      const std::string out = dir / (std::string("out") + suffix);
      args.insert(args.end(), {"--save", out});
      const ToolResult run = RunTool(args);
      ASSERT_EQ(run.code, 0) << run.err;
      EXPECT_EQ(run.err, "");
      const Animation result = Read(out);
      ASSERT_EQ(result.frames.size(), animation.frames.size()) << steps[1] << suffix;
      EXPECT_EQ(result.loop_count, animation.loop_count);
      for (std::size_t k = 0; k < result.frames.size(); ++k) {
        EXPECT_EQ(result.frames[k].delay_ms, animation.frames[k].delay_ms);
        std::vector<std::string> alone = {"--picture", frame_files[k]};
        alone.insert(alone.end(), steps.begin(), steps.end());
        // Written anew for each frame. The ASSERT on the exit code keeps a failed run from being
        // compared with the file of the frame before.
        const std::string alone_out = dir / "alone.png";
        alone.insert(alone.end(), {"--save", alone_out});
        ASSERT_EQ(RunTool(alone).code, 0);
        Surface expected;
        ASSERT_TRUE(LoadPictureFile(alone_out, expected).ok());
        // Exact equality also asks that both output formats store the dithered colours without
        // loss.
        EXPECT_EQ(result.frames[k].picture, expected) << steps[1] << suffix << " frame " << k;
      }
    }
  }
}

// Choosing from the stacked picture gives the chooser the pixels of the three frames at once, in
// the same order. Equal tables therefore show that the palette does not come from the first frame
// alone or change between frames.
TEST(AnimationRuns, PaletteFromChoosesOnePaletteFromEveryFrame) {
  TempDir dir;
  const Animation animation = MovingSquare({50, 50, 50}, 0);
  const std::string in = dir / "in.webp";
  ASSERT_TRUE(SaveAnimationFile(animation, in).ok());
  // The frames one above the other: the picture the palette is chosen from.
  Surface stacked(48, 32 * 3);
  for (int k = 0; k < 3; ++k) {
    for (int y = 0; y < 32; ++y) {
      const auto row = animation.frames[static_cast<std::size_t>(k)].picture.Row(y);
      // Row y of frame k goes to row 32 * k + y, so frame 2 starts at row 64 and the last row
      // written is 95.
      std::copy(row.begin(), row.end(), stacked.Row(32 * k + y).begin());
    }
  }
  const std::string stacked_path = dir / "stacked.png";
  ASSERT_TRUE(SavePictureFile(stacked, stacked_path).ok());
  std::string tables[2];
  for (int i = 0; i < 2; ++i) {
    const std::string out = dir / ("out" + std::to_string(i) + ".gif");
    // Run 0 takes the animation and run 1 the stacked picture. The remaining options are the same,
    // so only the input can make the tables differ.
    ASSERT_EQ(RunTool({"--picture", i == 0 ? in : stacked_path, "--palette-from", "5", "--press",
                       "ordered", "--save", out})
                  .code,
              0);
    tables[i] = Pillow("palette " + out);
  }
  EXPECT_EQ(tables[0], tables[1]);
  // Two failed Pillow calls would give two empty strings, which are equal. This makes sure that a
  // table was read.
  EXPECT_NE(tables[0], "");
}

// The flicker figure of --score on the moving square.
double FlickerOf(const std::string& in, const std::string& method) {
  const ToolResult run = RunTool({"--picture", in, "--press", method, "--score"});
  EXPECT_EQ(run.code, 0) << run.err;
  const std::size_t at = run.out.find(" flicker=");
  EXPECT_NE(at, std::string::npos) << run.out;
  EXPECT_EQ(run.out.rfind("psnr=", 0), 0u) << run.out;
  // The searched text " flicker=" is 9 characters long, so the number starts at at + 9, and stod
  // stops at the first character that is not part of it. The -1 for a missing figure fails both
  // kinds of check made on the result.
  return at == std::string::npos ? -1 : std::stod(run.out.substr(at + 9));
}

// A threshold method decides each pixel from its own colour and the threshold at its place, so a
// pixel that stays the same gives the same output. For the random ones that holds only if the
// frames share one draw.
TEST(AnimationRuns, ThresholdMethodsDoNotFlickerWhereTheSceneStandsStill) {
  TempDir dir;
  const std::string in = dir / "in.webp";
  ASSERT_TRUE(SaveAnimationFile(MovingSquare({50, 50, 50, 50}, 0), in).ok());
  for (const char* method : {"ordered", "cluster4", "blue16", "white-noise", "modified-random",
                             "select3", "tile5", "supercell"}) {
    // Compared with exactly 0, with no tolerance: a single still pixel that changed would have to
    // show in the figure.
    EXPECT_EQ(FlickerOf(in, method), 0.0) << method;
  }
  // Error diffusion carries the moving square's changes on to still pixels.
  EXPECT_GT(FlickerOf(in, "floyd-steinberg"), 0.01);
  // A still picture has no flicker figure.
  const std::string still = dir / "still.png";
  ASSERT_TRUE(SavePictureFile(MovingSquare({0}, 0).frames.front().picture, still).ok());
  const ToolResult run = RunTool({"--picture", still, "--press", "ordered", "--score"});
  EXPECT_EQ(run.out.find("flicker"), std::string::npos) << run.out;
}

TEST(AnimationRuns, StillFormatsTakeTheFirstFrameAndSaySo) {
  TempDir dir;
  const Animation animation = MovingSquare({50, 50, 50}, 0);
  const std::string in = dir / "in.gif";
  ASSERT_TRUE(SaveAnimationFile(animation, in).ok());
  const std::string out = dir / "out.ppm";
  // The source press shows the picture undithered, so the saved file can be compared with the
  // first frame itself.
  const ToolResult run = RunTool({"--picture", in, "--press", "source", "--save", out});
  ASSERT_EQ(run.code, 0) << run.err;
  // The run still ends with code 0. Leaving out the other frames is told on the error stream and
  // does not count as a failure.
  EXPECT_NE(run.err.find("holds the first of the animation's 3 frames"), std::string::npos)
      << run.err;
  Surface saved;
  ASSERT_TRUE(LoadPictureFile(out, saved).ok());
  EXPECT_EQ(saved, animation.frames.front().picture);
}

TEST(AnimationRuns, EachTakesAnimationsAsPictures) {
  TempDir dir;
  // The two clips differ in frame count, delays and loop count, so a value carried over from the
  // first file to the second would show.
  const std::vector<Animation> animations = {MovingSquare({30, 40}, 0),
                                             MovingSquare({10, 20, 30}, std::nullopt)};
  // The braces stand for the input's name without its suffix, so clip0.gif is saved as
  // clip0-out.gif. --each comes last because the files pushed in the loop below are its operands.
  std::vector<std::string> args = {"--press", "ordered", "--save", dir / "{name}-out.gif",
                                   "--quiet", "--each"};
  for (std::size_t i = 0; i < animations.size(); ++i) {
    args.push_back(dir / ("clip" + std::to_string(i) + ".gif"));
    ASSERT_TRUE(SaveAnimationFile(animations[i], args.back()).ok());
  }
  const ToolResult run = RunTool(args);
  ASSERT_EQ(run.code, 0) << run.err;
  for (std::size_t i = 0; i < animations.size(); ++i) {
    const Animation result = Read(dir / ("clip" + std::to_string(i) + "-out.gif"));
    ASSERT_EQ(result.frames.size(), animations[i].frames.size());
    EXPECT_EQ(result.loop_count, animations[i].loop_count);
    EXPECT_EQ(result.frames.back().delay_ms, animations[i].frames.back().delay_ms);
  }
}

TEST(GifColourTables, PaletteAndLevelGridKeepTheirOrder) {
  TempDir dir;
  const std::string in = dir / "in.png";
  ASSERT_TRUE(SavePictureFile(MovingSquare({0}, 0).frames.front().picture, in).ok());
  struct Case {
    std::vector<std::string> steps;
    // Compared as a prefix, since a GIF table has a power of two entries: five colours need a
    // table of eight, and what fills the rest is not tested.
    const char* table;  // the colour table's first entries
  };
  // In a grid of levels blue runs fastest and red slowest. The last case has two levels of red,
  // two of green and three of blue, plus the extra blue of 125 (381 - 256), so 2 * 2 * 4 = 16
  // entries, with blue going 00, 7d, 7f, fe in each group of four.
  const Case cases[] = {
      // Unused entries keep their place: the picture has no pure white.
      {{"--palette", "#c00 #fff #000 #0c0 #00c", "--press", "ordered"},
       "cc0000 ffffff 000000 00cc00 0000cc"},
      {{"--press", "ordered"}, "000000 0000ff 00ff00 00ffff ff0000 ff00ff ffff00 ffffff"},
      // Three levels are 0, 127 and 254, and 255 at the lowest thresholds
      // comes out as the level above 254, 381, stored as 125.
      {{"--levels", "3", "--red", "2", "--green", "2", "--press", "cluster4"},
       "000000 00007d 00007f 0000fe 00ff00 00ff7d 00ff7f 00fffe ff0000 ff007d ff007f ff00fe "
       "ffff00 ffff7d ffff7f fffffe"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--picture", in};
    args.insert(args.end(), c.steps.begin(), c.steps.end());
    const std::string out = dir / "out.gif";
    args.insert(args.end(), {"--save", out});
    const ToolResult run = RunTool(args);
    ASSERT_EQ(run.code, 0) << run.err;
    // A position of 0 means that the table starts with the expected entries in this order. Finding
    // the same colours in another order would not pass.
    EXPECT_EQ(Pillow("palette " + out).rfind(c.table, 0), 0u)
        << c.steps[1] << ": " << Pillow("palette " + out);
  }
}

}  // namespace
}  // namespace tramelle
