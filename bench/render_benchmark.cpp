// Methods on the photograph enlarged to 8000x8000, called directly so that
// the number of threads can be fixed: once on one thread, where the targets
// are set, and once with as many threads as the engine chooses.
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "bench_pictures.h"
#include "benchmarks.h"
#include "dither/tiled.h"
#include "matrix/generators.h"
#include "matrix/level_counts.h"
#include "matrix/matrix_store.h"

namespace tramelle::bench {
namespace {

constexpr int kLevels = 4;

// What the engines need besides the pictures, built outside the timed loop.
struct Settings {
  Settings() {
    BayerWorkBuffers work{};
    BuildIndexMatrix(ranks, 8, work);
    NormalizeMatrix(ranks, bayer8, 8, 8, 255);
  }
  Matrix64 ranks{};
  Matrix64 bayer8{};
};

// One run of a method over a picture: its per-run tables and its pixel loop.
using RenderFunction = void (*)(const Settings&, const Surface&, Surface&, int threads);

// A method joins the benchmark with one row: its name, the most its single
// thread run may take as a multiple of the copy (0: no target), and the run.
struct RenderCase {
  std::string_view name;
  double target_ratio;
  RenderFunction render;
  detail::InstructionSet needs = detail::InstructionSet::kPortable;  // skipped where unavailable
};

constexpr ChannelCounts kFourLevels{kLevels, kLevels, kLevels};

constexpr auto kRenderCases = std::to_array<RenderCase>({
    {"tiled_bayer_8", 2,
     [](const Settings& s, const Surface& in, Surface& out, int threads) {
       RenderTiled(in, out, kFourLevels, {.matrix = {s.bayer8, 8, 8}, .threads = threads});
     }},
    // The loops that processors without AVX-512 byte permutes run.
    {"tiled_bayer_8_avx2", 0,
     [](const Settings& s, const Surface& in, Surface& out, int threads) {
       detail::RenderTiledWith(detail::InstructionSet::kAvx2, in, out, kFourLevels,
                               {.matrix = {s.bayer8, 8, 8}, .threads = threads});
     },
     detail::InstructionSet::kAvx2},
    {"tiled_bayer_8_portable", 0,
     [](const Settings& s, const Surface& in, Surface& out, int threads) {
       detail::RenderTiledWith(detail::InstructionSet::kPortable, in, out, kFourLevels,
                               {.matrix = {s.bayer8, 8, 8}, .threads = threads});
     }},
});

void BM_Render(benchmark::State& state, RenderCase method, int threads) {
  if (!detail::IsAvailable(method.needs)) {
    state.SkipWithError("this processor lacks the kernel");
    return;
  }
  static const Settings settings;
  const Surface& source = EnlargedPhotograph(static_cast<int>(state.range(0)));
  Surface canvas(source.width(), source.height());
  for (auto _ : state) {
    method.render(settings, source, canvas, threads);
    benchmark::DoNotOptimize(canvas.Pixels().data());
    benchmark::ClobberMemory();
  }
  CountPixels(state, source.pixel_count(), threads == 1 ? method.target_ratio : 0);
}

}  // namespace

void RegisterRenderBenchmarks() {
  for (const RenderCase& method : kRenderCases) {
    const std::string name(method.name);
    for (const auto& [suffix, threads] : {std::pair{"", 1}, std::pair{"_threads", kAutoThreads}}) {
      benchmark::RegisterBenchmark(("BM_Render/" + name + suffix).c_str(), BM_Render, method,
                                   threads)
          ->Arg(kPictureSize)
          ->Arg(4000)  // the sizes the page's benchmark (tests/web/bench.mjs) renders
          ->Arg(kLargeEdge)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
}

}  // namespace tramelle::bench
