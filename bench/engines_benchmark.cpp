// The engines beside the tiled one with a large-picture target, called
// directly on the photograph enlarged to 8000x8000, once on one thread (where
// the targets are set) and once on as many as the engine chooses. Their
// presses at 400x400 are in press_benchmark.cpp.
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench_pictures.h"
#include "benchmarks.h"
#include "dither/combi_screen.h"
#include "dither/diagonal_tile.h"
#include "dither/modified_random.h"
#include "dither/supercell_select.h"
#include "dither/white_noise.h"
#include "matrix/matrix_store.h"
#include "matrix/quantizer.h"
#include "matrix/random_source.h"

namespace tramelle::bench {
namespace {

// What the engines need besides the pictures, built outside the timed loop.
struct EngineSettings {
  EngineSettings() {
    for (std::size_t k = 0; k < kSupercellMatrices3.size(); ++k) {
      NormalizeMatrix(kSupercellMatrices3[k], candidates3[k], 3, 3, 255);
    }
  }
  ChannelCounts counts{4, 4, 4};
  std::array<Matrix64, 6> candidates3{};
};

// One run of a method over a picture: its per-run tables and its pixel loop.
using EngineRun = void (*)(const EngineSettings&, const Surface&, Surface&, RandomSource&,
                           int threads);

struct EngineRender {
  std::string_view name;
  double target_ratio;  // of the single-thread run; 0: no target
  EngineRun run;
};

constexpr auto kEngineRenders = std::to_array<EngineRender>({
    {"diagonal_5", 2,
     [](const EngineSettings& s, const Surface& in, Surface& out, RandomSource&, int threads) {
       RenderDiagonalTile(in, out, s.counts, {.n = 5, .threads = threads});
     }},
    {"diagonal_8", 2,
     [](const EngineSettings& s, const Surface& in, Surface& out, RandomSource&, int threads) {
       RenderDiagonalTile(in, out, s.counts, {.n = 8, .threads = threads});
     }},
    {"combi_screen", 2,
     [](const EngineSettings& s, const Surface& in, Surface& out, RandomSource&, int threads) {
       RenderCombiScreen(in, out, s.counts, {.threads = threads});
     }},
    {"white_noise", 2,
     [](const EngineSettings& s, const Surface& in, Surface& out, RandomSource& random,
        int threads) {
       RenderWhiteNoise(in, out, s.counts, {.random = random, .threads = threads});
     }},
    {"supercell_select_3", 0,
     [](const EngineSettings& s, const Surface& in, Surface& out, RandomSource& random,
        int threads) {
       RenderSupercellSelect(
           in, out, s.counts,
           {.candidates = s.candidates3, .size = 3, .random = random, .threads = threads});
     }},
});

void BM_EngineRender(benchmark::State& state, EngineRender method, int threads) {
  static const EngineSettings settings;
  const Surface& source = EnlargedPhotograph(static_cast<int>(state.range(0)));
  Surface canvas(source.width(), source.height());
  RandomSource random;
  for (auto _ : state) {
    method.run(settings, source, canvas, random, threads);
    benchmark::DoNotOptimize(canvas.Pixels().data());
    benchmark::ClobberMemory();
  }
  CountPixels(state, source.pixel_count(), threads == 1 ? method.target_ratio : 0);
}

}  // namespace

void RegisterEngineBenchmarks() {
  for (const EngineRender& method : kEngineRenders) {
    const std::string name(method.name);
    for (const auto& [suffix, threads] : {std::pair{"", 1}, std::pair{"_threads", kAutoThreads}}) {
      benchmark::RegisterBenchmark(("BM_Render/" + name + suffix).c_str(), BM_EngineRender, method,
                                   threads)
          ->Arg(kLargeEdge)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
}

}  // namespace tramelle::bench
