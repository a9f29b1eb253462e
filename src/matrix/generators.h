// Rank and threshold matrices: Bayer, the fixed 3x3 and 6x6, the two cluster
// dots, and the random matrix.
//
// The built-in tables are written as the picture shows them: one row per y
// from the top of the tile, one column per x, so entry [y * n + x] is the rank
// of element (x, y). They are copied into the 64x64 form where they are used.
#pragma once

#include <array>

#include "matrix/matrix_store.h"
#include "matrix/random_source.h"

namespace tramelle {

template <int N>
using RankTable = std::array<int, N * N>;

template <int N>
constexpr int RankAt(const RankTable<N>& table, int x, int y) {
  return table[static_cast<std::size_t>(y * N + x)];
}

inline constexpr RankTable<2> kBayerBase = {
    0,
    2,  //
    3,
    1,
};

inline constexpr RankTable<3> kFixedMatrix3 = {
    0, 8, 4,  //
    3, 6, 1,  //
    5, 2, 7,
};

inline constexpr RankTable<6> kFixedMatrix6 = {
    0,  32, 16, 2,  34, 18,  //
    12, 24, 4,  14, 26, 6,   //
    20, 8,  28, 22, 10, 30,  //
    3,  35, 19, 1,  33, 17,  //
    15, 27, 7,  13, 25, 5,   //
    23, 11, 31, 21, 9,  29,
};

// One dot that grows from (1, 1).
inline constexpr RankTable<4> kClusterDotMatrix4 = {
    12, 4, 11, 15,  //
    5,  0, 3,  10,  //
    6,  1, 2,  9,   //
    13, 7, 8,  14,
};

// Two dots: even ranks grow in the top-left and top-right quadrants, odd ranks
// in the bottom-right and bottom-left ones.
inline constexpr RankTable<8> kClusterDotMatrix8 = {
    24, 8,  22, 30, 34, 44, 42, 32,  //
    10, 0,  6,  20, 46, 58, 56, 40,  //
    12, 2,  4,  18, 48, 60, 62, 54,  //
    26, 14, 16, 28, 36, 50, 52, 38,  //
    35, 45, 43, 33, 25, 9,  23, 31,  //
    47, 59, 57, 41, 11, 1,  7,  21,  //
    49, 61, 63, 55, 13, 3,  5,  19,  //
    37, 51, 53, 39, 27, 15, 17, 29,
};

// Copies an n x n table into the n x n corner of a matrix in the 64x64 form.
template <int N>
void CopyRankTable(const RankTable<N>& table, Matrix64& destination) {
  for (int x = 0; x < N; ++x) {
    for (int y = 0; y < N; ++y) destination[CellIndex(x, y)] = RankAt<N>(table, x, y);
  }
}

// The two work buffers of the Bayer recursion. They keep their contents from
// one build to the next: a size that is not a power of two takes the cells
// beyond its largest power of two from whatever a larger earlier build left.
using BayerWorkBuffers = std::array<Matrix64, 2>;

// Writes the size x size corner of `destination`: the fixed 3x3 or 6x6 matrix
// for 3 and 6, otherwise the Bayer matrix of the largest power of two P <= size
// (sizes above 64 count as 64), with the cells beyond P taken from the work
// buffer. A size of 0 or below writes nothing into `destination`.
void BuildIndexMatrix(Matrix64& destination, int size, BayerWorkBuffers& work);

// Fills the width x height corner of `destination` in raster order (rows from
// the top, each left to right) with thresholds low + (r * range) / 32768,
// range = top - high - low, r drawn after seeding `random` with `seed`.
// Requires both extents in 0..64.
void FillRandomMatrix(Matrix64& destination, int width, int height, int top, int low_margin,
                      int high_margin, int seed, RandomSource& random);

}  // namespace tramelle
