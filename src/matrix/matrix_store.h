// Threshold matrices in the 64x64 form, and their normalisation.
//
// Every matrix is 64x64 signed 32-bit integers with element (x, y) at
// x * 64 + y, x being the offset along the picture's x axis inside a tile. A
// matrix of size w x h occupies the corner x < w, y < h; the rest keeps
// whatever it held before.
#pragma once

#include <array>
#include <cstdint>

namespace tramelle {

inline constexpr int kMatrixEdge = 64;

using Matrix64 = std::array<std::int32_t, kMatrixEdge * kMatrixEdge>;

constexpr std::size_t CellIndex(int x, int y) {
  return static_cast<std::size_t>(x) * kMatrixEdge + static_cast<std::size_t>(y);
}

constexpr bool IsValidMatrixExtent(int extent) { return extent >= 1 && extent <= kMatrixEdge; }

// Turns the ranks of the width x height corner of `source` into thresholds in
// the same corner of `destination`: ((rank + 1) * scale) / (width * height + 1).
// Requires both extents in 1..64.
void NormalizeMatrix(const Matrix64& source, Matrix64& destination, int width, int height,
                     int scale);

}  // namespace tramelle
