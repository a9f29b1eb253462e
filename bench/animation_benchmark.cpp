// An animation saved as a GIF beside the same frames saved as palette PNGs:
// four frames of the photograph, each moved along and dithered to the eight
// colours of two levels a channel, as an ordered press gives them.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench_pictures.h"
#include "benchmarks.h"
#include "picture/animation_file.h"
#include "picture/picture_file.h"

namespace tramelle::bench {
namespace {

constexpr int kFrames = 4;

// Red varies slowest and blue fastest, so black comes first and white last. Frames() writes only
// channel values of 0 and 255, so this palette holds every colour either saver meets.
std::vector<ColourWord> EightColours() {
  std::vector<ColourWord> colours;
  for (int r : {0, 255})
    for (int g : {0, 255})
      for (int b : {0, 255}) colours.push_back(PackColour(r, g, b));
  return colours;
}

// Built on the first call and kept, so both benchmarks save the very same frames.
const Animation& Frames() {
  static const Animation animation = [] {
    const Surface& photograph = Photograph();
    Animation made;
    made.loop_count = 0;
    for (int k = 0; k < kFrames; ++k) {
      Surface frame(photograph.width(), photograph.height());
      for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
          // Each frame moves the photograph 12 pixels further left, and the modulo brings the
          // columns lost on the left back in on the right: in a picture 400 wide, column 399 of
          // frame 3 reads column 35.
          const ColourWord c = photograph.Pixel((x + 12 * k) % frame.width(), y);
          // Taken from the place in the frame, not in the photograph, so the 8x8 pattern stands
          // still while the picture moves under it. At x = 3, y = 2 it is 87 + 142 = 229, which
          // turns 230 into 255 and 229 into 0. As it is at most 254, a channel of 0 stays 0 and
          // one of 255 stays 255.
          const int threshold = ((x & 7) * 29 + (y & 7) * 71) % 255;
          const auto level = [threshold](int v) { return v > threshold ? 255 : 0; };
          frame.SetPixel(x, y, PackColour(level(RedOf(c)), level(GreenOf(c)), level(BlueOf(c))));
        }
      }
      made.frames.push_back({std::move(frame), 100});
    }
    return made;
  }();
  return animation;
}

// mkdtemp writes the unique name over the X's in place, hence the modifiable string. The static
// keeps one folder for the whole run.
std::string Folder() {
  static const std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "tramelle-bench-XXXXXX");
    return std::string(mkdtemp(pattern.data()));
  }();
  return folder;
}

void BM_AnimationAsGif(benchmark::State& state) {
  const std::vector<ColourWord> palette = EightColours();
  const std::string path = Folder() + "/frames.gif";
  for (auto _ : state) {
    if (!SaveAnimationFile(Frames(), path, {.palette = palette}).ok()) {
      state.SkipWithError("the GIF was not saved");
    }
  }
  std::filesystem::remove(path);
  // An iteration saves all the frames, so it counts four pictures of pixels, as the PNG benchmark
  // does; the two rates can then be compared directly.
  CountPixels(state, kFrames * Frames().frames.front().picture.pixel_count());
}

void BM_FramesAsPalettePngs(benchmark::State& state) {
  const std::vector<ColourWord> palette = EightColours();
  for (auto _ : state) {
    for (int k = 0; k < kFrames; ++k) {
      const std::string path = Folder() + "/frame" + std::to_string(k) + ".png";
      if (!SavePictureFile(Frames().frames[static_cast<std::size_t>(k)].picture, path,
                           {.palette = palette})
               .ok()) {
        state.SkipWithError("a PNG was not saved");
      }
    }
  }
  // Removed after the timed loop. Removing a file that does not exist is no error, so this also
  // holds after a failed save.
  for (int k = 0; k < kFrames; ++k) {
    std::filesystem::remove(Folder() + "/frame" + std::to_string(k) + ".png");
  }
  CountPixels(state, kFrames * Frames().frames.front().picture.pixel_count());
}

}  // namespace

// Neither benchmark takes an argument, so the edge is written into the name by hand.
void RegisterAnimationBenchmarks() {
  benchmark::RegisterBenchmark("BM_AnimationAsGif/400", BM_AnimationAsGif)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("BM_FramesAsPalettePngs/400", BM_FramesAsPalettePngs)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

}  // namespace tramelle::bench
