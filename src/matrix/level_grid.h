// The colours the level boxes can give: every level of each channel that a
// threshold can choose, combined.
#pragma once

#include <vector>

#include "matrix/level_counts.h"
#include "surface/surface.h"

namespace tramelle {

// Ordered by red level, then green, then blue, each from its darkest
// level; empty when there are more than 256. Requires valid counts.
std::vector<ColourWord> LevelGridColours(const ChannelCounts& counts);

}  // namespace tramelle
