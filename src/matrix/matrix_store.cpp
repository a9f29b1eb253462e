/*
 * Scales ranks to thresholds; the + 1 on both rank and divisor keeps them off the ends: a 2x2
 * matrix at scale 255 gives 51, 102, 153 and 204.
 */
#include "matrix/matrix_store.h"

#include <cassert>

namespace tramelle {

void NormalizeMatrix(const Matrix64& source, Matrix64& destination, int width, int height,
                     int scale) {
  assert(IsValidMatrixExtent(width) && IsValidMatrixExtent(height));
  const double divisor = static_cast<double>(width * height) + 1.0;
  for (int x = 0; x < width; ++x) {
    for (int y = 0; y < height; ++y) {
      const double rank = static_cast<double>(source[CellIndex(x, y)]);
      destination[CellIndex(x, y)] = static_cast<std::int32_t>(((rank + 1.0) * scale) / divisor);
    }
  }
}

}  // namespace tramelle
