#include "matrix/quantizer.h"

#include <cassert>

namespace tramelle {

ChannelTable::ChannelTable(int level_count) {
  assert(IsValidLevelCount(level_count));
  const ChannelStepsResult steps = ChannelSteps(level_count);
  for (int v = 0; v < 256; ++v) {
    const ChannelBoundsResult bounds = ChannelBounds(v, steps.input_step, steps.output_step);
    const std::size_t i = static_cast<std::size_t>(v);
    position_[i] = ((v - bounds.lower) * 255) / (bounds.upper - bounds.lower);
    lower_[i] = static_cast<std::uint8_t>(bounds.lower & 0xFF);
    upper_[i] = static_cast<std::uint8_t>(bounds.upper & 0xFF);
  }
}

CutTable::CutTable(int level_count) : level_count_(level_count) {
  assert(IsValidLevelCount(level_count));
  const ChannelStepsResult steps = ChannelSteps(level_count);
  step_ = steps.output_step;
  bias_ = level_count == 2 ? 0 : 128;
  // q = (v / input step) * output step, kept up to date as v counts up
  // instead of divided out for every value.
  int q = 0;
  int next_q_at = steps.input_step;
  for (int v = 0; v < 256; ++v) {
    if (v == next_q_at) {
      q += step_;
      next_q_at += steps.input_step;
    }
    const int lower = v > q ? q : q - step_;
    const int d = v - lower;
    assert(lower == ChannelBounds(v, steps.input_step, steps.output_step).lower);
    assert(level_count == 2 ? d >= 1 && d <= 255 : d >= -128 && d <= step_ && step_ <= 127);
    offset_[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(d + bias_);
  }
  for (int threshold = 0; threshold < 256; ++threshold) {
    const int c = (threshold * step_ + 254) / 255;
    cut_[static_cast<std::size_t>(threshold)] = static_cast<std::uint8_t>(c + bias_);
  }
}

}  // namespace tramelle
