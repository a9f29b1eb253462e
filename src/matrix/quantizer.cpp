#include "matrix/quantizer.h"

#include <array>
#include <cassert>
#include <cmath>
#include <cstdint>

namespace tramelle {

namespace {

// Levels reach from -255 (the level below 0 for two levels) to 383 (for 128
// levels, 127 * 3 + 2 past the last input band), less than 384 either way.
constexpr int kLinearReach = 384;
constexpr double kLinearScale = 0x1p40;

// lin(x) * 2^40, rounded, for x in -kLinearReach..kLinearReach-1: fine
// enough that the steps between dark levels keep their ratios to 1e-8, and
// 255 * lin(383) * 2^40 stays far below 2^63.
class LinearLevels {
 public:
  LinearLevels() {
    for (int x = 0; x < kLinearReach; ++x) {
      const double c = x / 255.0;
      const double lin = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
      const auto scaled = static_cast<std::int64_t>(std::llround(lin * kLinearScale));
      at_[static_cast<std::size_t>(kLinearReach + x)] = scaled;
      at_[static_cast<std::size_t>(kLinearReach - x)] = -scaled;
    }
  }
  std::int64_t operator()(int x) const {
    assert(x > -kLinearReach && x < kLinearReach);
    return at_[static_cast<std::size_t>(kLinearReach + x)];
  }

 private:
  std::array<std::int64_t, 2 * kLinearReach> at_{};
};

}  // namespace

int LinearPosition(int v, int lower, int upper) {
  assert(v <= upper);
  if (v == upper) return 255;
  if (v <= lower) return -1;
  static const LinearLevels lin;
  const std::int64_t from_lower = lin(v) - lin(lower);
  const std::int64_t span = lin(upper) - lin(lower);
  assert(from_lower > 0 && from_lower < span);
  // ceil(255 * from_lower / span) - 1
  return static_cast<int>((255 * from_lower + span - 1) / span - 1);
}

ChannelTable::ChannelTable(int level_count, Light light) : level_count_(level_count) {
  assert(IsValidLevelCount(level_count));
  const ChannelStepsResult steps = ChannelSteps(level_count);
  for (int v = 0; v < 256; ++v) {
    const ChannelBoundsResult bounds = ChannelBounds(v, steps.input_step, steps.output_step);
    const std::size_t i = static_cast<std::size_t>(v);
    position_[i] = light == Light::kLinear
                       ? LinearPosition(v, bounds.lower, bounds.upper)
                       : ((v - bounds.lower) * 255) / (bounds.upper - bounds.lower);
    lower_[i] = static_cast<std::uint8_t>(bounds.lower & 0xFF);
    upper_[i] = static_cast<std::uint8_t>(bounds.upper & 0xFF);
  }
}

}  // namespace tramelle
