// A threshold pattern that repeats along the rows and down the picture,
// held as cut words (row_decider.h) ready to be laid against a row of pixels.
//
// The pattern has `rows` distinct rows of period_x thresholds each; picture
// row y uses pattern row y mod rows, moved row_shift * y pixels to the left:
//   threshold(x, y) = pattern(((x + row_shift * y) mod period_x), y mod rows)
// Each pattern row is stored repeated out to period_x + kChunk words, so
// that any kChunk consecutive pixels of any picture row read one contiguous
// run of it.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "dither/row_decider.h"
#include "surface/surface.h"

namespace tramelle::detail {

class PeriodicCuts {
 public:
  static constexpr std::size_t kChunk = 512;

  // pattern(i, r) is the threshold (0..255) at i < period_x of pattern row
  // r < rows.
  template <typename Pattern>
  PeriodicCuts(const RowDecider& decider, int period_x, int rows, int row_shift, Pattern pattern)
      : period_(static_cast<std::size_t>(period_x)),
        rows_(rows),
        row_shift_(row_shift),
        stride_(period_ + kChunk),
        words_(stride_ * static_cast<std::size_t>(rows)) {
    assert(period_x >= 1 && rows >= 1 && row_shift >= 0);
    for (int r = 0; r < rows; ++r) {
      std::uint32_t* row = words_.data() + static_cast<std::size_t>(r) * stride_;
      for (std::size_t i = 0; i < period_; ++i)
        row[i] = decider.CutWord(pattern(static_cast<int>(i), r));
      for (std::size_t i = period_; i < stride_; ++i) row[i] = row[i - period_];
    }
  }

  // Decides picture row y, `in` into `out`.
  void DecideRow(const RowDecider& decider, int y, std::span<const ColourWord> in,
                 std::span<ColourWord> out) const {
    const std::uint32_t* row = words_.data() + static_cast<std::size_t>(y % rows_) * stride_;
    const auto shift = static_cast<std::size_t>(static_cast<std::uint64_t>(row_shift_) *
                                                static_cast<std::uint64_t>(y) % period_);
    for (std::size_t x = 0; x < in.size(); x += kChunk) {
      const std::size_t n = std::min(kChunk, in.size() - x);
      const std::size_t start = (x % period_ + shift) % period_;
      decider.DecideByCuts(in.subspan(x, n), {row + start, n}, out.subspan(x, n));
    }
  }

 private:
  std::size_t period_;
  int rows_;
  int row_shift_;
  std::size_t stride_;
  std::vector<std::uint32_t> words_;
};

}  // namespace tramelle::detail
