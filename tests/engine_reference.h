// Plain per-pixel forms for checking the engines, and a probe that reads back
// the threshold an engine compares each pixel with.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "matrix/level_counts.h"
#include "matrix/quantizer.h"
#include "surface/surface.h"

namespace tramelle::testing {

// One pixel decided channel by channel with ChannelSteps, ChannelBounds and
// QuantizeChannel, each result cut to its low 8 bits.
inline ColourWord PlainDecide(ColourWord c, const ChannelCounts& counts, int threshold) {
  const int n[3] = {counts.red, counts.green, counts.blue};
  const int v[3] = {RedOf(c), GreenOf(c), BlueOf(c)};
  ColourWord packed = 0;
  for (int k = 0; k < 3; ++k) {
    const ChannelStepsResult steps = ChannelSteps(n[k]);
    const ChannelBoundsResult b = ChannelBounds(v[k], steps.input_step, steps.output_step);
    const int result = QuantizeChannel(v[k], b.upper, b.lower, threshold);
    packed |= (static_cast<ColourWord>(result) & 0xFFu) << (8 * k);
  }
  return packed;
}

inline std::u16string Decimal(int value) {
  const std::string digits = std::to_string(value);
  return {digits.begin(), digits.end()};
}

inline ColourTables TablesFor(const ChannelCounts& counts) {
  return {ChannelTable(counts.red), ChannelTable(counts.green), ChannelTable(counts.blue)};
}

// Level counts that cover the plain cases, levels above 255, counts that do
// not divide 256 and different counts per channel.
inline const ChannelCounts kReferenceCounts[] = {
    {2, 2, 2}, {8, 8, 4}, {3, 6, 32}, {256, 17, 5}, {2, 4, 8},
};

// A picture of independent random colours (a fixed sequence).
inline Surface NoisePicture(int width, int height, unsigned seed = 1) {
  std::mt19937 generator(seed);
  Surface picture(width, height);
  for (ColourWord& c : picture.Pixels()) c = generator() & 0x00FFFFFFu;
  return picture;
}

inline Surface FlatPicture(int width, int height, int value) {
  Surface picture(width, height);
  picture.Fill(PackColour(value, value, value));
  return picture;
}

// The threshold of every pixel, [y * width + x], for an engine that decides a
// pixel with a threshold of its own position (and of no pixel value). With two
// levels a value v of 1..255 comes out 255 exactly when v >= T, so T is the
// smallest flat value that lights the pixel; 256 stands for never lit.
template <typename Render>
std::vector<int> ProbeThresholds(int width, int height, Render render) {
  std::vector<int> thresholds(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                              256);
  const ChannelCounts two_levels{2, 2, 2};
  for (int v = 255; v >= 1; --v) {
    const Surface source = FlatPicture(width, height, v);
    Surface canvas(width, height);
    render(source, canvas, two_levels);
    for (std::size_t i = 0; i < thresholds.size(); ++i) {
      if (canvas.Pixels()[i] == kWhite) thresholds[i] = v;
    }
  }
  return thresholds;
}

}  // namespace tramelle::testing
