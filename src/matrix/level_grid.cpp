#include "matrix/level_grid.h"

#include <array>

#include "matrix/quantizer.h"

namespace tramelle {
namespace {

// The values a channel of `count` levels comes out as, for every value in
// and every threshold, darkest first.
std::vector<int> ChannelLevels(int count) {
  std::array<bool, 256> given{};
  const ChannelStepsResult steps = ChannelSteps(count);
  for (int v = 0; v < 256; ++v) {
    const ChannelBoundsResult bounds = ChannelBounds(v, steps.input_step, steps.output_step);
    for (int threshold = 0; threshold < 256; ++threshold) {
      given[static_cast<std::size_t>(QuantizeChannel(v, bounds.upper, bounds.lower, threshold) &
                                     0xFF)] = true;
    }
  }
  std::vector<int> levels;
  for (int value = 0; value < 256; ++value) {
    if (given[static_cast<std::size_t>(value)]) levels.push_back(value);
  }
  return levels;
}

}  // namespace

std::vector<ColourWord> LevelGridColours(const ChannelCounts& counts) {
  const std::vector<int> red = ChannelLevels(counts.red);
  const std::vector<int> green = ChannelLevels(counts.green);
  const std::vector<int> blue = ChannelLevels(counts.blue);
  std::vector<ColourWord> colours;
  if (red.size() * green.size() * blue.size() > 256) return colours;
  for (const int r : red) {
    for (const int g : green) {
      for (const int b : blue) colours.push_back(PackColour(r, g, b));
    }
  }
  return colours;
}

}  // namespace tramelle
