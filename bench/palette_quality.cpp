// Palettes against ImageMagick on the photograph and a gradient, scored as
// the program scores (blurred PSNR in linear light, dither/score.h):
//   chosen   ChoosePalette(N) and the nearest entry for every pixel, against
//            `convert +dither -colors N`;
//   remap    ordered (Knoll, Bayer 8x8) and Floyd-Steinberg to a fixed
//            palette, against `convert -remap PALETTE +dither` and
//            `-remap PALETTE -dither FloydSteinberg`.
// Usage: tramelle_palette_quality [CONVERT]  (default "convert", which must
// be on the path). Prints one line per case; not part of the tests.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dither/palette_diffusion.h"
#include "dither/palette_mixing.h"
#include "dither/palette_ordered.h"
#include "dither/palette_space.h"
#include "dither/palette_thresholds.h"
#include "dither/score.h"
#include "matrix/generators.h"
#include "matrix/palette_choice.h"
#include "matrix/palette_sources.h"
#include "picture/picture_file.h"
#include "surface/picture.h"

namespace tramelle {
namespace {

// Red grows to the right, green grows downwards and blue falls along the diagonal. At edge 400 the
// top left corner is (0, 0, 255) and the bottom right (255, 255, 0), since 798 * 255 / 798 = 255.
// The edge must be at least 2, or the divisors become 0.
Surface Gradient(int edge) {
  Surface picture(edge, edge);
  for (int y = 0; y < edge; ++y) {
    for (int x = 0; x < edge; ++x) {
      picture.SetPixel(x, y,
                       PackColour(x * 255 / (edge - 1), y * 255 / (edge - 1),
                                  255 - (x + y) * 255 / (2 * edge - 2)));
    }
  }
  return picture;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Each run overwrites the same in.ppm and out.ppm in `dir`, so runs on one folder must follow one
// another.
struct Tool {
  std::string convert;
  std::string dir;

  // Runs convert on `source` with `arguments`; the score of its result and
  // the wall time of the run, or a negative score when it failed.
  std::pair<double, double> Run(const Surface& source, const std::string& arguments) const {
    const std::string in = dir + "/in.ppm";
    const std::string out = dir + "/out.ppm";
    if (!SavePictureFile(source, in).ok()) return {-1, 0};
    const std::string command = convert + " " + in + " " + arguments + " " + out;
    // The clock starts once the input is saved, so the time covers starting the process and its
    // own reading and writing, but not our saving, loading or scoring.
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) return {-1, 0};
    const double seconds = Seconds(start);
    Surface result;
    // Scoring compares the two pictures, so a result of another size counts as a failed run.
    if (!LoadPictureFile(out, result).ok() || !result.SameSize(source)) return {-1, 0};
    return {ScoreCanvas(source, result).psnr, seconds};
  }
};

// Our time covers choosing the palette and mapping the pixels in memory, while that of convert
// also includes its start and file access, so the decibels compare more directly than the
// milliseconds.
void ChosenPalettes(const Tool& tool, const char* name, const Surface& source) {
  for (const int count : {2, 4, 8, 16, 32, 64, 128, 256}) {
    const auto start = std::chrono::steady_clock::now();
    const StatusOr<Palette> palette = ChoosePalette(source, count);
    Surface mapped(source.width(), source.height());
    RenderPaletteNearest(source, mapped, PaletteSpace(*palette));
    const double ours_seconds = Seconds(start);
    const double ours = ScoreCanvas(source, mapped).psnr;
    const auto [theirs, theirs_seconds] =
        tool.Run(source, "+dither -colors " + std::to_string(count));
    // A failed run enters the difference as -1 dB: with 30 dB of ours the line would end in
    // +31.00.
    std::printf(
        "chosen %-10s N=%-3d tramelle %6.2f dB %7.1f ms   convert %6.2f dB %7.1f ms   %+.2f dB\n",
        name, count, ours, 1000 * ours_seconds, theirs, 1000 * theirs_seconds, ours - theirs);
  }
}

// Runs convert twice for each palette and sets those two scores against several renders of ours:
// the plain remap against both ordered mixes, the Floyd-Steinberg remap against both ways of
// finding the nearest entry.
void FixedPalettes(const Tool& tool, const char* name, const Surface& source) {
  Matrix64 ranks{};
  Matrix64 bayer{};
  BayerWorkBuffers work{};
  // The ranks must be built first, as the normalised matrix is made from them.
  BuildIndexMatrix(ranks, 8, work);
  NormalizeMatrix(ranks, bayer, 8, 8, 255);
  const PatternThresholds thresholds = TiledThresholds({bayer, 8, 8});
  for (const char* palette_name : {"eink-bwr", "gameboy", "pico8", "cga16"}) {
    const Palette palette = *BuiltInPalette(palette_name);
    // Passes the palette to convert as a picture one pixel high with one pixel for each entry,
    // because -remap takes its colours from an image.
    Surface strip(palette.size(), 1);
    for (int k = 0; k < palette.size(); ++k) strip.SetPixel(k, 0, palette.written(k));
    const std::string map = tool.dir + "/palette.ppm";
    // Without the palette file there is nothing to compare with, so the remaining palettes of this
    // picture are left out too.
    if (!SavePictureFile(strip, map).ok()) return;
    const auto [plain, plain_seconds] = tool.Run(source, "+dither -remap " + map);
    const auto [fs, fs_seconds] = tool.Run(source, "-dither FloydSteinberg -remap " + map);
    for (const PaletteMix mix : {PaletteMix::kKnoll, PaletteMix::kYliluoma}) {
      // New plans for each mix, so no render profits from an earlier one. They are constructed
      // before the clock starts.
      const MixingPlans plans(palette, {.mix = mix, .slot_count = DefaultPlanSlots(mix)});
      Surface canvas(source.width(), source.height());
      const auto start = std::chrono::steady_clock::now();
      RenderPaletteOrdered(source, canvas, plans, thresholds);
      const double seconds = Seconds(start);
      const double psnr = ScoreCanvas(source, canvas).psnr;
      std::printf(
          "ordered %-9s %-9s %-8s tramelle %6.2f dB %7.1f ms   remap +dither %6.2f dB   %+.2f dB\n",
          name, palette_name, std::string(PaletteMixName(mix)).c_str(), psnr, 1000 * seconds, plain,
          psnr - plain);
    }
    // Only the search for the nearest entry differs between the two renders; both are measured
    // against the same `fs` score.
    for (const PaletteNearest nearest : {PaletteNearest::kLinearLight, PaletteNearest::kOklab}) {
      Surface diffused(source.width(), source.height());
      const auto start = std::chrono::steady_clock::now();
      RenderPaletteDiffusion(source, diffused, palette, {.nearest = nearest});
      const double seconds = Seconds(start);
      const double psnr = ScoreCanvas(source, diffused).psnr;
      std::printf(
          "diffused %-8s %-9s fs %-6s tramelle %6.2f dB %7.1f ms   remap FS %6.2f dB %7.1f ms   "
          "%+.2f dB\n",
          name, palette_name, nearest == PaletteNearest::kOklab ? "oklab" : "linear", psnr,
          1000 * seconds, fs, 1000 * fs_seconds, psnr - fs);
    }
  }
}

}  // namespace
}  // namespace tramelle

int main(int argc, char** argv) {
  using namespace tramelle;
  // An array rather than a pointer to a literal, because mkdtemp replaces the X's in place.
  char dir_template[] = "/tmp/tramelle-palette-XXXXXX";
  const char* dir = mkdtemp(dir_template);
  if (dir == nullptr) return 1;
  const Tool tool{argc > 1 ? argv[1] : "convert", dir};
  Surface photo;
  LoadPicture(photo);
  // The same edge as the built-in photograph, so times for the two pictures cover equally many
  // pixels.
  const Surface gradient = Gradient(400);
  ChosenPalettes(tool, "photograph", photo);
  ChosenPalettes(tool, "gradient", gradient);
  FixedPalettes(tool, "photograph", photo);
  FixedPalettes(tool, "gradient", gradient);
  // Every file of the runs lies in this folder. The exit status tells only whether it was removed;
  // a failed convert shows up as a negative score in the printed lines.
  const std::string clean = "rm -rf " + std::string(dir);
  return std::system(clean.c_str()) == 0 ? 0 : 1;
}
