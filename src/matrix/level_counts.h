// The level counts of the three colour channels.
#pragma once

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

}  // namespace tramelle
