// The baseline: the canvas filled by copying a picture of the same size, as
// the "show picture" button does. No method can write its canvas faster than
// this, so every other benchmark is read as a multiple of it.
#include <benchmark/benchmark.h>

#include "bench_pictures.h"
#include "benchmarks.h"
#include "surface/grey.h"

namespace tramelle::bench {
namespace {

void BM_CopyCanvas(benchmark::State& state) {
  const int edge = static_cast<int>(state.range(0));
  const Surface& source = edge == kSmallEdge ? Photograph() : EnlargedPhotograph(edge);
  Surface canvas(edge, edge);
  for (auto _ : state) {
    CopyPicture(source, canvas);
    benchmark::DoNotOptimize(canvas.Pixels().data());
    benchmark::ClobberMemory();
  }
  CountPixels(state, source.pixel_count());
}

}  // namespace

void RegisterCopyBenchmarks() {
  benchmark::RegisterBenchmark("BM_CopyCanvas", BM_CopyCanvas)
      ->Arg(kSmallEdge)
      ->Arg(kLargeEdge)
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime();
}

}  // namespace tramelle::bench
