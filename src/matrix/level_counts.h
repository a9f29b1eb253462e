// The level counts of the three colour channels, read from their boxes.
#pragma once

#include <string>

#include "app/controls.h"
#include "app/status.h"
#include "matrix/quantizer.h"

namespace tramelle {

struct ChannelCounts {
  int red = 2;
  int green = 2;
  int blue = 2;
  friend bool operator==(const ChannelCounts&, const ChannelCounts&) = default;
};

// The per-run decision tables of the three channels. Requires valid counts.
inline ColourTables MakeColourTables(const ChannelCounts& counts) {
  return {ChannelTable(counts.red), ChannelTable(counts.green), ChannelTable(counts.blue)};
}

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
