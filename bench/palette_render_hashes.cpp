// One line per ordered palette render setting, with a hash of each of its
// renders, so that two builds (or two TRAMELLE_FORCE_ISA settings) can be
// compared with diff: the 13 built-in palettes and 13 seeded random ones of
// 2 to 256 colours (one with a repeated colour, one with two colours in one
// cell, one with black and white), the three mixes at their default, 7 and
// 33 slots, Bayer 8x8, Bayer 4x4 and white noise, strength 1, 0.6 and 0, on
// one and four threads. Each setting renders a picture of entries' colours,
// their neighbours and noise, then the photograph with the plans that render
// left, then both again with every plan devised.
// Usage: tramelle_palette_hashes [PALETTE-NUMBER]  (default: all). Not part
// of the tests: it prints, it does not judge.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "dither/palette_mixing.h"
#include "dither/palette_ordered.h"
#include "dither/palette_thresholds.h"
#include "dither/tiled.h"
#include "matrix/generators.h"
#include "matrix/palette_sources.h"
#include "matrix/random_source.h"
#include "surface/picture.h"

namespace tramelle {
namespace {

std::uint64_t HashOf(const Surface& s) {
  std::uint64_t h = 1469598103934665603ull;
  for (const ColourWord c : s.Pixels()) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

struct Draws {
  std::uint32_t state = 12345;
  std::uint32_t Next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
};

struct NamedPalette {
  std::string name;
  Palette palette;
};

std::vector<NamedPalette> Palettes(Draws& draws) {
  std::vector<NamedPalette> palettes;
  for (const char* name : {"bw", "gameboy", "cga", "cga16", "ega", "c64", "zx", "pico8", "websafe",
                           "eink-bwr", "eink-7", "mac16", "win16"}) {
    palettes.push_back({name, *BuiltInPalette(name)});
  }
  const int sizes[] = {2, 3, 5, 8, 12, 15, 16, 16, 16, 17, 40, 200, 256};
  for (int v = 0; v < 13; ++v) {
    std::vector<ColourWord> colours;
    for (int k = 0; k < sizes[v]; ++k) colours.push_back(draws.Next() & 0xFFFFFFu);
    if (v == 6) colours[3] = colours[7];
    if (v == 7) colours[5] = colours[2] ^ 0x010101u;
    if (v == 8) {
      colours[0] = 0;
      colours[1] = 0xFFFFFFu;
    }
    palettes.push_back({"random" + std::to_string(sizes[v]) + "_" + std::to_string(v),
                        *Palette::OfColours(colours, "random")});
  }
  return palettes;
}

Surface MixedPicture(const Palette& palette, Draws& draws) {
  Surface mixed(123, 61);
  for (int y = 0; y < mixed.height(); ++y) {
    for (int x = 0; x < mixed.width(); ++x) {
      const std::uint32_t r = draws.Next();
      const ColourWord entry = palette.shown(static_cast<int>(r / 4 % palette.size()));
      ColourWord c = draws.Next() & 0xFFFFFFu;
      if (r % 4 == 0) c = entry;
      if (r % 4 == 1) c = entry ^ (r >> 20 & 0x030103u);
      if (r % 4 == 2) c = PackColour(x * 2, y * 4, (x + y) & 255);
      mixed.SetPixel(x, y, c);
    }
  }
  return mixed;
}

}  // namespace
}  // namespace tramelle

int main(int argc, char** argv) {
  using namespace tramelle;
  const int which = argc > 1 ? std::atoi(argv[1]) : -1;
  const Surface photo = [] {
    Surface s;
    LoadPicture(s);
    return s;
  }();
  Draws draws;
  const std::vector<NamedPalette> palettes = Palettes(draws);
  Matrix64 ranks{};
  Matrix64 bayer8{};
  Matrix64 bayer4{};
  BayerWorkBuffers work{};
  BuildIndexMatrix(ranks, 8, work);
  NormalizeMatrix(ranks, bayer8, 8, 8, 255);
  BuildIndexMatrix(ranks, 4, work);
  NormalizeMatrix(ranks, bayer4, 4, 4, 255);
  for (std::size_t p = 0; p < palettes.size(); ++p) {
    if (which >= 0 && static_cast<int>(p) != which) continue;
    const Palette& palette = palettes[p].palette;
    const Surface mixed = MixedPicture(palette, draws);
    for (const PaletteMix mix : kPaletteMixes) {
      for (const int slots : {DefaultPlanSlots(mix), 7, 33}) {
        if (palette.size() > 40 && slots != DefaultPlanSlots(mix)) continue;
        const MixParams params{.mix = mix, .slot_count = slots};
        for (int source = 0; source < 3; ++source) {
          for (const double strength : {1.0, 0.6, 0.0}) {
            if (strength != 1.0 && (slots != DefaultPlanSlots(mix) || source != 0)) continue;
            for (const int threads : {1, 4}) {
              const MixingPlans plans(palette, params);
              RandomSource random;
              std::unique_ptr<ThresholdRows> thresholds;
              if (source == 0) {
                thresholds = std::make_unique<PatternThresholds>(TiledThresholds({bayer8, 8, 8}));
              } else if (source == 1) {
                thresholds = std::make_unique<PatternThresholds>(TiledThresholds({bayer4, 4, 4}));
              } else {
                thresholds =
                    std::make_unique<WhiteNoiseThresholds>(photo.width(), photo.height(), random);
              }
              std::printf(
                  "%s %s slots %d source %d strength %.1f threads %d:", palettes[p].name.c_str(),
                  std::string(PaletteMixName(mix)).c_str(), slots, source, strength, threads);
              for (const Surface* picture : {&mixed, &photo, &mixed, &photo}) {
                Surface canvas(picture->width(), picture->height());
                RenderPaletteOrdered(*picture, canvas, plans, *thresholds, threads, strength);
                std::printf(" %016llx", static_cast<unsigned long long>(HashOf(canvas)));
              }
              std::printf("\n");
            }
          }
        }
      }
    }
  }
  return 0;
}
