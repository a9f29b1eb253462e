#include "dither/palette_thresholds.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstring>

namespace tramelle {

PatternThresholds::PatternThresholds(int period_x, int rows, int row_shift,
                                     const std::function<int(int, int)>& pattern)
    : period_x_(period_x),
      rows_(rows),
      row_shift_(row_shift),
      pattern_(static_cast<std::size_t>(period_x) * static_cast<std::size_t>(rows)) {
  assert(period_x >= 1 && rows >= 1 && row_shift >= 0);
  for (int r = 0; r < rows; ++r) {
    for (int i = 0; i < period_x; ++i) {
      pattern_[static_cast<std::size_t>(r * period_x + i)] =
          static_cast<std::uint8_t>(std::clamp(pattern(i, r), 0, 255));
    }
  }
}

void PatternThresholds::Row(int y, std::span<std::uint8_t> out) const {
  const auto period = static_cast<std::size_t>(period_x_);
  const std::uint8_t* row = pattern_.data() + static_cast<std::size_t>(y % rows_) * period;
  std::size_t start = static_cast<std::size_t>(static_cast<std::uint64_t>(row_shift_) *
                                               static_cast<std::uint64_t>(y) % period);
  std::size_t x = 0;
  while (x < out.size()) {
    const std::size_t run = std::min(period - start, out.size() - x);
    std::memcpy(out.data() + x, row + start, run);
    x += run;
    start = 0;
  }
}

PatternThresholds TiledThresholds(const TiledMatrix& matrix) {
  const Matrix64& thresholds = matrix.thresholds;
  return PatternThresholds(matrix.width, matrix.height, 0,
                           [&](int i, int r) { return thresholds[CellIndex(i, r)]; });
}

}  // namespace tramelle
