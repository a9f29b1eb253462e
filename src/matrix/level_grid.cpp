#include "matrix/level_grid.h"

#include <array>

namespace tramelle {

std::vector<int> WrittenLevels(int level_count, Light light) {
  const ChannelTable table(level_count, light);
  // The decision is monotone in the threshold: at 0 a value takes its upper
  // level whenever any threshold would, at 255 its lower one whenever any
  // would. The level nearest a value is one of those two.
  std::array<bool, 256> written{};
  for (int v = 0; v < 256; ++v) {
    written[table.Decide(v, 0)] = true;
    written[table.Decide(v, 255)] = true;
  }
  std::vector<int> levels;
  for (int level = 0; level < 256; ++level) {
    if (written[static_cast<std::size_t>(level)]) levels.push_back(level);
  }
  return levels;
}

std::vector<ColourWord> LevelGridColours(const ChannelCounts& counts, Light light) {
  const std::vector<int> reds = WrittenLevels(counts.red, light);
  const std::vector<int> greens = WrittenLevels(counts.green, light);
  const std::vector<int> blues = WrittenLevels(counts.blue, light);
  std::vector<ColourWord> grid;
  if (reds.size() * greens.size() * blues.size() > 256) return grid;
  for (const int red : reds) {
    for (const int green : greens) {
      for (const int blue : blues) grid.push_back(PackColour(red, green, blue));
    }
  }
  return grid;
}

}  // namespace tramelle
