// Pixels as the bytes R, G, B, A, as picture decoders and the browser's
// canvas give them, and the colour words they become.
#pragma once

#include <span>

#include "surface/surface.h"

namespace tramelle {

// A straight-alpha colour laid over white: c' = (c a + 255 (255 - a)) / 255,
// rounded.
constexpr ColourWord OverWhite(int red, int green, int blue, int alpha) {
  const auto blend = [alpha](int c) { return (c * alpha + 255 * (255 - alpha) + 127) / 255; };
  return PackColour(blend(red), blend(green), blend(blue));
}

// Pixels held as the bytes R, G, B, A in place of colour words become the
// colour words of those pixels laid over white.
inline void RgbaOverWhite(std::span<ColourWord> row) {
  for (ColourWord& pixel : row) {
    const int alpha = static_cast<int>(pixel >> 24);
    pixel = alpha == 255 ? pixel & 0xFFFFFFu
                         : OverWhite(RedOf(pixel), GreenOf(pixel), BlueOf(pixel), alpha);
  }
}

}  // namespace tramelle
