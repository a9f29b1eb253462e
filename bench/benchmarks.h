// The benchmark families of tramelle_bench, registered by main in the order
// they are printed. Every benchmark's name ends in the edge of its square
// picture ("/400", "/8000"); bench/run divides its time by the time of
// BM_CopyCanvas with the same edge.
#pragma once

#include <memory>

namespace tramelle::bench {

inline constexpr int kSmallEdge = 400;   // the built-in photograph
inline constexpr int kLargeEdge = 8000;  // the photograph enlarged 20 times

void RegisterCopyBenchmarks();
void RegisterPressBenchmarks();
void RegisterRenderBenchmarks();
void RegisterEngineBenchmarks();
void RegisterDeflateBenchmarks();
void RegisterPaletteBenchmarks();
void RegisterAnimationBenchmarks();
// Only where the desktop program is built (TRAMELLE_BENCH_WINDOW). The
// handle keeps the windows' application alive; drop it after the run, before
// the program's statics go.
std::shared_ptr<void> RegisterWindowBenchmarks();

}  // namespace tramelle::bench
