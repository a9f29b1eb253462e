// Pictures the benchmarks work on, built once outside the timed loops.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>

#include "surface/surface.h"

namespace tramelle {
struct Program;
}

namespace tramelle::bench {

// The built-in photograph, 400x400.
const Surface& Photograph();

// The photograph enlarged by nearest neighbour to edge x edge (the photograph
// itself at 400); the edge must be a multiple of 400. Built on first use and
// kept.
const Surface& EnlargedPhotograph(int edge);

// Gives `program` the custom method's matrix: the 64x64 blue-noise ranks,
// as a file would bring them.
void LoadBenchCustomMatrix(Program& program);

// Accounts `pixels` per iteration: items are pixels, bytes are the bytes read
// and written (4 each way), as for the copy baseline. A positive
// `target_ratio` is the most this benchmark may take as a multiple of the
// copy of the same size; bench/run compares the two.
void CountPixels(benchmark::State& state, std::size_t pixels, double target_ratio = 0);

}  // namespace tramelle::bench
