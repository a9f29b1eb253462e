// The benchmark families of tramelle_bench, registered by main in the order
// they are printed. Every benchmark's name ends in the edge of its square
// picture ("/400", "/8000"); bench/run divides its time by the time of
// BM_CopyCanvas with the same edge.
#pragma once

namespace tramelle::bench {

inline constexpr int kSmallEdge = 400;   // the built-in photograph
inline constexpr int kLargeEdge = 8000;  // the photograph enlarged 20 times

void RegisterCopyBenchmarks();
void RegisterPressBenchmarks();
void RegisterRenderBenchmarks();
void RegisterEngineBenchmarks();
// Only where the desktop program is built (TRAMELLE_BENCH_WINDOW).
void RegisterWindowBenchmarks();

}  // namespace tramelle::bench
