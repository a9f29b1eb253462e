// The colours a canvas rendered to the level boxes can hold: every mix of
// one written level per channel, known before a pixel is rendered.
#pragma once

#include <vector>

#include "matrix/level_counts.h"
#include "matrix/quantizer.h"
#include "surface/surface.h"

namespace tramelle {

// The written levels of one channel: the low 8 bits of every level some
// value 0..255 may be decided to, at some threshold 0..255 or as the level
// nearest to it, in ascending order.
std::vector<int> WrittenLevels(int level_count, Light light);

// Every colour of the grid of written levels, red levels outermost, then
// green, then blue, each ascending: colour ((r * G) + g) * B + b is red
// level r, green level g, blue level b. Empty when the grid has more than
// 256 colours, more than a PNG palette holds.
std::vector<ColourWord> LevelGridColours(const ChannelCounts& counts, Light light = Light::kSrgb);

}  // namespace tramelle
