// Linear light and Oklab, the spaces palettes are mixed and compared in.
//
// Linear light: the sRGB transfer function (IEC 61966-2-1) of a stored
// channel value v (0..255), with c = v / 255:
//   lin(v) = c / 12.92                     for c <= 0.04045
//            ((c + 0.055) / 1.055)^2.4     above
// and its inverse for the way back, rounded to the nearest stored value.
//
// Oklab (Bjoern Ottosson, "A perceptual color space for image processing",
// 2020), from linear sRGB (r, g, b):
//   l = 0.4122214708 r + 0.5363325363 g + 0.0514459929 b
//   m = 0.2119034982 r + 0.6806995451 g + 0.1073969566 b
//   s = 0.0883024619 r + 0.2817188376 g + 0.6299787005 b
//   L = 0.2104542553 l' + 0.7936177850 m' - 0.0040720468 s'
//   a = 1.9779984951 l' - 2.4285922050 m' + 0.4505937099 s'
//   b = 0.0259040371 l' + 0.7827717662 m' - 0.8086757660 s'
// with l' = cbrt(l) and likewise m', s'; the way back inverts each step with
// the published inverse matrices. Distances are Euclidean in (L, a, b); white
// is L = 1, a = b = 0.
//
// Everything is single precision, with the same operations in the same order
// on every call, so a colour gives the same result every time it is taken.
#pragma once

#include <array>

#include "surface/surface.h"

namespace tramelle {

struct LinearRgb {
  float r = 0;
  float g = 0;
  float b = 0;
};

struct Oklab {
  float l = 0;
  float a = 0;
  float b = 0;
};

// lin(v) for every stored value.
const std::array<float, 256>& LinearTable();

inline float LinearOf(int v) { return LinearTable()[static_cast<unsigned>(v) & 0xFFu]; }

inline LinearRgb LinearOfColour(ColourWord c) {
  return {LinearOf(RedOf(c)), LinearOf(GreenOf(c)), LinearOf(BlueOf(c))};
}

// The stored value whose lin is nearest to `linear` (clamped to 0..1).
int StoredOf(float linear);

inline ColourWord ColourOfLinear(const LinearRgb& c) {
  return PackColour(StoredOf(c.r), StoredOf(c.g), StoredOf(c.b));
}

Oklab OklabOf(const LinearRgb& c);
LinearRgb LinearOfOklab(const Oklab& c);

inline Oklab OklabOfColour(ColourWord c) { return OklabOf(LinearOfColour(c)); }

inline float OklabDistanceSquared(const Oklab& p, const Oklab& q) {
  const float dl = p.l - q.l;
  const float da = p.a - q.a;
  const float db = p.b - q.b;
  return dl * dl + da * da + db * db;
}

}  // namespace tramelle
