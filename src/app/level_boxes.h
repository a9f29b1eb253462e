// The level boxes of the panel: reading the counts, checking them and
// writing a preset's counts into them.
#pragma once

#include <string>

#include "app/controls.h"
#include "base/status.h"
#include "matrix/level_counts.h"

namespace tramelle {

// The first 30 characters of a box's text: all that a read of a box takes.
std::u16string ReadBox(const Controls& controls, int box_id);

// Reads the three level boxes (4000, 4001, 4002) into `counts`. A count
// outside 2..256 refuses the read: `counts` keeps its values and the refusal
// names the box, what it holds and the allowed range.
Status ReadLevelCounts(const Controls& controls, ChannelCounts& counts);

// Whether the three level boxes would be read without refusal; reads nothing
// into the program. Commands check first so that a refusal changes nothing.
Status CheckLevelBoxes(const Controls& controls);

// Writes the counts of the selected preset into the three level boxes as
// decimal text. The counts themselves change at the next read.
void ApplyColourPreset(Controls& controls);

}  // namespace tramelle
