// Tone adjustments of a picture before it is dithered.
//
// Each channel value v is taken as v / 255 in 0..1 (sRGB-encoded, as the
// file holds it), and the adjustments run in this fixed order, each result
// cut to 0..1:
//   brightness b in -1..1 (0 leaves it):    v + b
//   contrast   c in -1..1 (0 leaves it):    0.5 + (v - 0.5) * (1 + c) / (1 - c);
//              -1 makes every value 0.5, and 1 a hard step at 0.5 (below it
//              0, above it 1, 0.5 itself stays)
//   gamma      g in 0.1..10 (1 leaves it):  v ^ (1 / g); above 1 brightens
//   saturation s in 0..4 (1 leaves it):     Y + s * (v - Y) with Y the luma
//              0.2126 R + 0.7152 G + 0.0722 B of the pixel; 0 makes grey
// The result is rounded to the nearest of the 256 values. With every setting
// at its neutral value the picture is unchanged.
#pragma once

#include "base/status.h"
#include "surface/surface.h"

namespace tramelle {

struct Tone {
  double brightness = 0;
  double contrast = 0;
  double gamma = 1;
  double saturation = 1;
  friend bool operator==(const Tone&, const Tone&) = default;
};

inline constexpr double kMinGamma = 0.1;
inline constexpr double kMaxGamma = 10;
inline constexpr double kMaxSaturation = 4;

// Refuses a setting outside its range, naming it and the range.
Status CheckTone(const Tone& tone);

// Applies a tone that CheckTone accepts to every pixel.
void ApplyTone(const Tone& tone, Surface& picture);

}  // namespace tramelle
