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
inline ColourTables MakeColourTables(const ChannelCounts& counts, Light light = Light::kSrgb) {
  return {ChannelTable(counts.red, light), ChannelTable(counts.green, light),
          ChannelTable(counts.blue, light)};
}

}  // namespace tramelle
