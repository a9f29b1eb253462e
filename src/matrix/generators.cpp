/*
 * Builds index matrices, from fixed tables or by Bayer doubling, and random threshold matrices.
 * The tables are verified at compile time, so a mistyped rank stops the build. BuildIndexMatrix
 * doubles a 2x2 base by turns between the caller's two work buffers and copies the last result
 * out.
 */
#include "matrix/generators.h"

#include <algorithm>
#include <cassert>

namespace tramelle {
namespace {

// Whether the table holds each of 0..size-1 once.
constexpr bool IsPermutation(const auto& table) {
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (std::count(table.begin(), table.end(), static_cast<int>(i)) != 1) return false;
  }
  return true;
}

static_assert(IsPermutation(kBayerBase));
static_assert(IsPermutation(kFixedMatrix3));
static_assert(IsPermutation(kFixedMatrix6));
static_assert(IsPermutation(kClusterDotMatrix4));
static_assert(IsPermutation(kClusterDotMatrix8));

// The 6x6 matrix is one Bayer step applied to the 3x3 one.
constexpr bool SixIsBayerStepOfThree() {
  for (int x = 0; x < 6; ++x) {
    for (int y = 0; y < 6; ++y) {
      // Element (4, 1), for example: 4 * 6 from the 3x3 matrix's (1, 1) plus 2 from the base's (1,
      // 0) gives 26.
      const int expected =
          4 * RankAt<3>(kFixedMatrix3, x % 3, y % 3) + RankAt<2>(kBayerBase, x / 3, y / 3);
      if (RankAt<6>(kFixedMatrix6, x, y) != expected) return false;
    }
  }
  return true;
}
static_assert(SixIsBayerStepOfThree());

}  // namespace

void BuildIndexMatrix(Matrix64& destination, int size, BayerWorkBuffers& work) {
  // These two sizes return before the work buffers are touched.
  if (size == 3) return CopyRankTable<3>(kFixedMatrix3, destination);
  if (size == 6) return CopyRankTable<6>(kFixedMatrix6, destination);
  size = std::min(size, kMatrixEdge);

  // The base goes into work[1], where `last` points; sizes 1 and 2 skip the loop and are copied
  // straight from it.
  CopyRankTable<2>(kBayerBase, work[1]);
  int last = 1;
  for (int edge = 4; edge <= size; edge *= 2) {
    // Each quadrant is four times the half-size matrix plus the quadrant's base rank.
    const int half = edge / 2;
    // Reading and writing need separate buffers, since the new top-left quadrant covers the cells
    // still being read.
    const Matrix64& previous = work[static_cast<std::size_t>(last)];
    Matrix64& next = work[static_cast<std::size_t>(1 - last)];
    for (int x = 0; x < edge; ++x) {
      for (int y = 0; y < edge; ++y) {
        const int right = x >= half ? 1 : 0;
        const int lower = y >= half ? 1 : 0;
        // At edge 4, element (3, 1) takes 4 * 1 from (1, 1) plus 2 for the right quadrant, which
        // is 6.
        next[CellIndex(x, y)] = 4 * previous[CellIndex(x - right * half, y - lower * half)] +
                                RankAt<2>(kBayerBase, right, lower);
      }
    }
    last = 1 - last;
  }

  const Matrix64& result = work[static_cast<std::size_t>(last)];
  for (int x = 0; x < size; ++x) {
    for (int y = 0; y < size; ++y) destination[CellIndex(x, y)] = result[CellIndex(x, y)];
  }
}

void FillRandomMatrix(Matrix64& destination, int width, int height, int top, int low_margin,
                      int high_margin, int seed, RandomSource& random) {
  assert(width >= 0 && width <= kMatrixEdge && height >= 0 && height <= kMatrixEdge);
  const double range = static_cast<double>(top - high_margin - low_margin);
  random.Seed(static_cast<std::uint32_t>(seed));
  // y has to be the outer loop: swapping the loops would give the draws to other elements.
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double fraction = random.Next() / 32768.0;
      // The fraction stays below 1, so a positive range never reaches top - high_margin before the
      // cut to an integer.
      destination[CellIndex(x, y)] = static_cast<std::int32_t>(fraction * range + low_margin);
    }
  }
}

}  // namespace tramelle
