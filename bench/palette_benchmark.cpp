// Dithering to a palette beside the level-grid tiled method it extends, on the
// photograph at 400x400 and enlarged to 8000x8000, on one thread: the ordered
// renders with plans already devised (a re-render with the same palette) and
// from empty plans (the first render, also with the plans devised on as many
// threads as they are worth), with plans kept from another picture, and
// error diffusion to the palette.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench_pictures.h"
#include "benchmarks.h"
#include "dither/palette_diffusion.h"
#include "dither/palette_mixing.h"
#include "dither/palette_ordered.h"
#include "dither/palette_thresholds.h"
#include "dither/tiled.h"
#include "matrix/generators.h"
#include "matrix/palette_sources.h"

namespace tramelle::bench {
namespace {

struct PaletteSettings {
  PaletteSettings() {
    BayerWorkBuffers work{};
    BuildIndexMatrix(ranks, 8, work);
    NormalizeMatrix(ranks, bayer8, 8, 8, 255);
  }
  Matrix64 ranks{};
  Matrix64 bayer8{};
  Palette pico8 = *BuiltInPalette("pico8");
};

const PaletteSettings& Settings() {
  static const PaletteSettings settings;
  return settings;
}

const Surface& PictureOf(int edge) {
  return edge == kSmallEdge ? Photograph() : EnlargedPhotograph(edge);
}

// The baseline: four levels a channel, Bayer 8x8, as BM_Render/tiled_bayer_8.
void BM_PaletteBaselineTiled(benchmark::State& state) {
  const Surface& source = PictureOf(static_cast<int>(state.range(0)));
  Surface canvas(source.width(), source.height());
  const PaletteSettings& s = Settings();
  for (auto _ : state) {
    RenderTiled(source, canvas, {4, 4, 4}, {.matrix = {s.bayer8, 8, 8}, .threads = 1});
    benchmark::DoNotOptimize(canvas.Pixels().data());
    benchmark::ClobberMemory();
  }
  CountPixels(state, source.pixel_count());
}

void BM_PaletteOrdered(benchmark::State& state, PaletteMix mix, bool devised, int threads) {
  const Surface& source = PictureOf(static_cast<int>(state.range(0)));
  Surface canvas(source.width(), source.height());
  const PaletteSettings& s = Settings();
  const PatternThresholds thresholds = TiledThresholds({s.bayer8, 8, 8});
  const MixParams params{.mix = mix, .slot_count = DefaultPlanSlots(mix)};
  auto plans = std::make_unique<MixingPlans>(s.pico8, params);
  if (devised) RenderPaletteOrdered(source, canvas, *plans, thresholds, 1);
  for (auto _ : state) {
    if (!devised) {
      state.PauseTiming();
      plans = std::make_unique<MixingPlans>(s.pico8, params);
      state.ResumeTiming();
    }
    RenderPaletteOrdered(source, canvas, *plans, thresholds, threads);
    benchmark::DoNotOptimize(canvas.Pixels().data());
    benchmark::ClobberMemory();
  }
  state.counters["plans"] = static_cast<double>(plans->devised());
  CountPixels(state, source.pixel_count());
}

// Plans kept from another picture (a crop of this one), as when a new
// picture is opened with the palette already chosen: the render devises the
// cells it meets that the crop did not.
void BM_PaletteOrderedKeptPlans(benchmark::State& state, int threads) {
  const Surface& source = PictureOf(static_cast<int>(state.range(0)));
  Surface canvas(source.width(), source.height());
  const PaletteSettings& s = Settings();
  const PatternThresholds thresholds = TiledThresholds({s.bayer8, 8, 8});
  const MixParams params{.mix = PaletteMix::kKnoll,
                         .slot_count = DefaultPlanSlots(PaletteMix::kKnoll)};
  Surface crop(40, 30);
  for (int y = 0; y < crop.height(); ++y) {
    for (int x = 0; x < crop.width(); ++x) crop.SetPixel(x, y, Photograph().Pixel(x, y));
  }
  std::unique_ptr<MixingPlans> plans;
  for (auto _ : state) {
    state.PauseTiming();
    plans = std::make_unique<MixingPlans>(s.pico8, params);
    plans->Devise(crop.Pixels(), 1);
    state.ResumeTiming();
    RenderPaletteOrdered(source, canvas, *plans, thresholds, threads);
    benchmark::DoNotOptimize(canvas.Pixels().data());
    benchmark::ClobberMemory();
  }
  state.counters["plans"] = static_cast<double>(plans->devised());
  CountPixels(state, source.pixel_count());
}

void BM_PaletteDiffusion(benchmark::State& state, int threads) {
  const Surface& source = PictureOf(static_cast<int>(state.range(0)));
  Surface canvas(source.width(), source.height());
  for (auto _ : state) {
    RenderPaletteDiffusion(source, canvas, Settings().pico8, {.threads = threads});
    benchmark::DoNotOptimize(canvas.Pixels().data());
    benchmark::ClobberMemory();
  }
  // A row timed on several threads stands only for the one-thread result.
  if (threads != 1) {
    Surface one(source.width(), source.height());
    RenderPaletteDiffusion(source, one, Settings().pico8, {.threads = 1});
    if (one != canvas) state.SkipWithError("differs from the one-thread result");
  }
  CountPixels(state, source.pixel_count());
}

}  // namespace

void RegisterPaletteBenchmarks() {
  for (const int edge : {kSmallEdge, kLargeEdge}) {
    benchmark::RegisterBenchmark("BM_Palette/baseline_tiled_bayer_8", BM_PaletteBaselineTiled)
        ->Arg(edge)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    for (const PaletteMix mix : {PaletteMix::kKnoll, PaletteMix::kYliluoma, PaletteMix::kNearest}) {
      const std::string name(PaletteMixName(mix));
      benchmark::RegisterBenchmark(("BM_Palette/pico8_" + name + "_devised").c_str(),
                                   BM_PaletteOrdered, mix, true, 1)
          ->Arg(edge)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
      benchmark::RegisterBenchmark(("BM_Palette/pico8_" + name + "_first").c_str(),
                                   BM_PaletteOrdered, mix, false, 1)
          ->Arg(edge)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
      benchmark::RegisterBenchmark(("BM_Palette/pico8_" + name + "_first_threads").c_str(),
                                   BM_PaletteOrdered, mix, false, kAutoThreads)
          ->Arg(edge)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
    for (const int threads : {1, kAutoThreads}) {
      const std::string suffix = threads == 1 ? "" : "_threads";
      benchmark::RegisterBenchmark(("BM_Palette/pico8_knoll_kept_plans" + suffix).c_str(),
                                   BM_PaletteOrderedKeptPlans, threads)
          ->Arg(edge)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
    // Left to choose, and on one, four and eight threads: the same pixels.
    for (const int threads : {kAutoThreads, 1, 4, 8}) {
      const std::string suffix =
          threads == kAutoThreads ? "" : "_threads" + std::to_string(threads);
      benchmark::RegisterBenchmark(("BM_Palette/pico8_floyd_steinberg" + suffix).c_str(),
                                   BM_PaletteDiffusion, threads)
          ->Arg(edge)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
}

}  // namespace tramelle::bench
