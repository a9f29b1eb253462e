// A threshold pattern that repeats along the rows and down the picture,
// held as cut cycles (row_decider.h) ready to be laid against a row of pixels.
//
// The pattern has `rows` distinct rows of period_x thresholds each; picture
// row y uses pattern row y mod rows, moved row_shift * y pixels to the left:
//   threshold(x, y) = pattern(((x + row_shift * y) mod period_x), y mod rows)
// Each pattern row is stored repeated out to a cycle of whole periods, at
// least kMinCycle pixels long so that runs of pixels rarely wrap, followed by
// the cycle's tail.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "dither/internal/row_decider.h"
#include "dither/row_band_renderer.h"
#include "surface/surface.h"

namespace tramelle::detail {

class PeriodicCuts {
 public:
  static constexpr std::size_t kMinCycle = 64;
  static_assert(kMinCycle >= RowDecider::kMinCyclePeriod);

  // pattern(i, r) is the threshold (0..255) at i < period_x of pattern row
  // r < rows.
  template <typename Pattern>
  PeriodicCuts(const RowDecider& decider, int period_x, int rows, int row_shift, Pattern pattern)
      : period_x_(static_cast<std::size_t>(period_x)),
        cycle_((kMinCycle + period_x_ - 1) / period_x_ * period_x_),
        rows_(rows),
        row_shift_(row_shift),
        stride_(cycle_ + RowDecider::kCycleTail),
        words_(stride_ * static_cast<std::size_t>(rows)) {
    assert(period_x >= 1 && rows >= 1 && row_shift >= 0);
    for (int r = 0; r < rows; ++r) {
      std::uint32_t* row = words_.data() + static_cast<std::size_t>(r) * stride_;
      for (std::size_t i = 0; i < period_x_; ++i)
        row[i] = decider.CutWord(pattern(static_cast<int>(i), r));
      for (std::size_t i = period_x_; i < stride_; ++i) row[i] = row[i - period_x_];
    }
  }

  // Decides picture row y, `in` (as `input` says) into `out`.
  void DecideRow(const RowDecider& decider, int y, std::span<const ColourWord> in,
                 std::span<ColourWord> out, RowInput input = RowInput::kColour) const {
    const std::uint32_t* row = words_.data() + static_cast<std::size_t>(y % rows_) * stride_;
    // The cycle is whole periods, so the shift may be taken modulo it.
    const auto start = static_cast<std::size_t>(static_cast<std::uint64_t>(row_shift_) *
                                                static_cast<std::uint64_t>(y) % cycle_);
    decider.DecideByCutCycle(in, {row, stride_}, start, out, input);
  }

 private:
  std::size_t period_x_;
  std::size_t cycle_;
  int rows_;
  int row_shift_;
  std::size_t stride_;
  std::vector<std::uint32_t> words_;
};

// Bands of rows decided against one periodic pattern, in any order.
class PeriodicRows final : public RowBandRenderer {
 public:
  template <typename Pattern>
  PeriodicRows(const ChannelCounts& counts, Light light, double strength, int period_x, int rows,
               int row_shift, Pattern pattern)
      : decider_(counts, light, strength), cuts_(decider_, period_x, rows, row_shift, pattern) {}

  bool AnyOrder() const override { return true; }

  void RenderBand(int first_row, int rows, std::span<const ColourWord> in,
                  std::span<ColourWord> out) override {
    const std::size_t width = in.size() / static_cast<std::size_t>(rows);
    for (int k = 0; k < rows; ++k) {
      const std::size_t at = static_cast<std::size_t>(k) * width;
      cuts_.DecideRow(decider_, first_row + k, in.subspan(at, width), out.subspan(at, width));
    }
  }

 private:
  RowDecider decider_;
  PeriodicCuts cuts_;
};

}  // namespace tramelle::detail
