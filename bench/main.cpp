/*
 * Registers the benchmark families, in the order they are to be printed, before the library parses
 * its flags and runs them; an argument it does not recognise ends the program with 1 before
 * anything is timed.
 */
#include <benchmark/benchmark.h>

#include "benchmarks.h"

int main(int argc, char** argv) {
  tramelle::bench::RegisterCopyBenchmarks();
  tramelle::bench::RegisterPressBenchmarks();
  tramelle::bench::RegisterRenderBenchmarks();
  tramelle::bench::RegisterEngineBenchmarks();
  tramelle::bench::RegisterDeflateBenchmarks();
  tramelle::bench::RegisterPaletteBenchmarks();
  tramelle::bench::RegisterAnimationBenchmarks();
#ifdef TRAMELLE_BENCH_WINDOW
  std::shared_ptr<void> window_application = tramelle::bench::RegisterWindowBenchmarks();
#endif
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
