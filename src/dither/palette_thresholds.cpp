/*
 * Produces rows of threshold bytes from two kinds of source: patterns stored in full, and random
 * sequences recomputed from the row number. Row changes no member, so rows can be asked for in any
 * order. The random kinds do all their work on the caller's RandomSource in the constructor,
 * moving it past the whole picture's draws at once.
 */
#include "dither/palette_thresholds.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <numeric>

#include "dither/combi_screen.h"
#include "dither/diagonal_tile.h"
#include "dither/internal/random_jump.h"
#include "dither/internal/scaled_draws.h"
#include "dither/white_noise.h"
#include "matrix/combi_pattern.h"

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
      // Clamping comes before the narrowing, which would otherwise wrap 256 to 0. The callback is
      // used only here and not kept, so it may capture locals by reference.
      pattern_[static_cast<std::size_t>(r * period_x + i)] =
          static_cast<std::uint8_t>(std::clamp(pattern(i, r), 0, 255));
    }
  }
}

void PatternThresholds::Row(int y, std::span<std::uint8_t> out) const {
  const auto period = static_cast<std::size_t>(period_x_);
  const std::uint8_t* row = pattern_.data() + static_cast<std::size_t>(y % rows_) * period;
  // The product is taken in 64 bits so that a large y cannot overflow it. With period 8, shift 5
  // and y = 3, start is 15 mod 8 = 7: the first run copies one byte, and later runs begin at 0.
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

// Both the pattern row and the shift must come round. A shift of 0 gives gcd(0, period) = period,
// hence just rows_. The result may be a multiple of the shortest period: 2 rows, period 8 and
// shift 4 give 4, though 2 would do.
int PatternThresholds::RowPeriod() const {
  return rows_ * (period_x_ / std::gcd(row_shift_ % period_x_, period_x_));
}

PatternThresholds TiledThresholds(const TiledMatrix& matrix) {
  const Matrix64& thresholds = matrix.thresholds;
  return PatternThresholds(matrix.width, matrix.height, 0,
                           [&](int i, int r) { return thresholds[CellIndex(i, r)]; });
}

PatternThresholds DiagonalTileThresholds(int n) {
  // One stored row serves the whole tile: moving left by n - 3 equals moving right by 3, modulo n,
  // and keeps the shift non-negative for n >= 3.
  return PatternThresholds(n, 1, n - 3, [n](int i, int) { return DiagonalRampThreshold(n, i); });
}

PatternThresholds CombiScreenThresholds() {
  // 20 pixels along a row hold every level once, and the rows repeat every 5.
  return PatternThresholds(kCombiLevelCount, kCombiOffsetPeriod, 0,
                           [](int i, int r) { return CombiScreenThresholdAt(i, r); });
}

WhiteNoiseThresholds::WhiteNoiseThresholds(int width, int height, RandomSource& random)
    : width_(static_cast<std::uint64_t>(width)) {
  random.Seed(7);
  // Saved before the jump below, because Row counts its steps from this state.
  seeded_ = random.state();
  random.Seed(detail::RandomSteps(width_ * static_cast<std::uint64_t>(height))(seeded_));
}

void WhiteNoiseThresholds::Row(int y, std::span<std::uint8_t> out) const {
  // Skips the draws of the rows above: at width 100, row 3 starts 300 draws in. The picture's
  // width counts here, not out.size().
  const std::uint32_t state = detail::RandomSteps(static_cast<std::uint64_t>(y) * width_)(seeded_);
  detail::ScaledDraws(state, detail::kWhiteNoiseScale, out);
}

SupercellSelectThresholds::SupercellSelectThresholds(std::span<const Matrix64> candidates, int size,
                                                     int width, int height, RandomSource& random)
    : candidates_(candidates.begin(), candidates.end()), size_(size), width_(width) {
  assert(!candidates.empty() && candidates.size() <= kMaxSupercellCandidates);
  assert(IsValidMatrixExtent(size));
  // The level render's draws: one per tile after seeding with 7.
  random.Seed(7);
  // Rounded up, so a partly covered tile still takes its draw: width 100 and size 16 give 7 tiles.
  const auto tiles_across = static_cast<std::uint64_t>((width + size - 1) / size);
  const auto tiles_down = static_cast<std::uint64_t>((height + size - 1) / size);
  random.Seed(detail::RandomSteps(tiles_across * tiles_down)(random.state()));
}

void SupercellSelectThresholds::Row(int y, std::span<std::uint8_t> out) const {
  const int count = static_cast<int>(candidates_.size());
  const int r = y % size_;
  const auto width = static_cast<int>(out.size());
  // The candidate is constant across a tile, so it is looked up once per tile. The last tile is
  // cut at the row's end: at width 100 and size 16 it covers 96 to 99.
  for (int x0 = 0; x0 < width; x0 += size_) {
    const Matrix64& matrix = candidates_[static_cast<std::size_t>(
        SupercellSelectCandidateAt(count, size_, width_, x0, y))];
    const int end = std::min(width, x0 + size_);
    for (int x = x0; x < end; ++x) {
      out[static_cast<std::size_t>(x)] =
          static_cast<std::uint8_t>(std::clamp(matrix[CellIndex(x - x0, r)], 0, 255));
    }
  }
}

}  // namespace tramelle
