#include "matrix/quantizer.h"

#include <cassert>

namespace tramelle {

ChannelTable::ChannelTable(int level_count) : level_count_(level_count) {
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

}  // namespace tramelle
