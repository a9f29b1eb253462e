// Grey conversion of colour words and of whole pictures.
#pragma once

#include "surface/surface.h"

namespace tramelle {

// The grey value 0..255 of a colour: (6r + 8g + b) / 15 when `green_emphasis`
// is non-zero, else (r + g + b) / 3, both with truncating division.
constexpr int GreyLevel(ColourWord c, int green_emphasis) {
  const int r = RedOf(c);
  const int g = GreenOf(c);
  const int b = BlueOf(c);
  return green_emphasis != 0 ? (6 * r + 8 * g + b) / 15 : (r + g + b) / 3;
}

constexpr ColourWord GreyColour(int grey) { return PackColour(grey, grey, grey); }

// Writes the grey picture of `source` to `canvas`, then copies it back over
// `source`: from then on every method works on the grey picture.
void WriteGreyPicture(Surface& source, Surface& canvas, int green_emphasis);

// Copies `source` onto `canvas`.
void CopyPicture(const Surface& source, Surface& canvas);

}  // namespace tramelle
