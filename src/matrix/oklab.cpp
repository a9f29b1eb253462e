#include "matrix/oklab.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tramelle {
namespace {

std::array<float, 256> MakeLinearTable() {
  std::array<float, 256> table{};
  for (std::size_t v = 0; v < table.size(); ++v) {
    const double c = static_cast<double>(v) / 255.0;
    table[v] = static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
  }
  return table;
}

// The midpoints between neighbouring stored values' lin: value v + 1 is
// nearer than v to any linear value above midpoint v.
std::array<float, 255> MakeMidpoints() {
  const std::array<float, 256>& lin = LinearTable();
  std::array<float, 255> mid{};
  for (std::size_t v = 0; v < mid.size(); ++v) mid[v] = (lin[v] + lin[v + 1]) * 0.5f;
  return mid;
}

// cbrt for the non-negative l, m, s of colours in and near the sRGB gamut
// (and their negatives, by symmetry): a first guess from the exponent bits,
// then two of Halley's steps, y * (y^3 + 2x) / (2y^3 + x), which triple the
// correct digits each, to full single precision.
float CubeRoot(float x) {
  if (x == 0.0f) return 0.0f;
  const bool negative = x < 0.0f;
  const float v = negative ? -x : x;
  // Dividing the bits by three divides the exponent by three; the constant
  // puts the mantissa's error within a few percent.
  // (memcpy rather than bit_cast, which not every library of the program's
  // targets has.)
  std::uint32_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  bits = bits / 3u + 0x2A514067u;
  float y = 0;
  std::memcpy(&y, &bits, sizeof y);
  for (int step = 0; step < 2; ++step) {
    const float cube = y * y * y;
    y = y * (cube + 2.0f * v) / (2.0f * cube + v);
  }
  return negative ? -y : y;
}

}  // namespace

const std::array<float, 256>& LinearTable() {
  static const std::array<float, 256> table = MakeLinearTable();
  return table;
}

int StoredOf(float linear) {
  static const std::array<float, 255> mid = MakeMidpoints();
  return static_cast<int>(std::upper_bound(mid.begin(), mid.end(), linear) - mid.begin());
}

Oklab OklabOf(const LinearRgb& c) {
  const float l = 0.4122214708f * c.r + 0.5363325363f * c.g + 0.0514459929f * c.b;
  const float m = 0.2119034982f * c.r + 0.6806995451f * c.g + 0.1073969566f * c.b;
  const float s = 0.0883024619f * c.r + 0.2817188376f * c.g + 0.6299787005f * c.b;
  const float l3 = CubeRoot(l);
  const float m3 = CubeRoot(m);
  const float s3 = CubeRoot(s);
  return {0.2104542553f * l3 + 0.7936177850f * m3 - 0.0040720468f * s3,
          1.9779984951f * l3 - 2.4285922050f * m3 + 0.4505937099f * s3,
          0.0259040371f * l3 + 0.7827717662f * m3 - 0.8086757660f * s3};
}

LinearRgb LinearOfOklab(const Oklab& c) {
  const float l3 = c.l + 0.3963377774f * c.a + 0.2158037573f * c.b;
  const float m3 = c.l - 0.1055613458f * c.a - 0.0638541728f * c.b;
  const float s3 = c.l - 0.0894841775f * c.a - 1.2914855480f * c.b;
  const float l = l3 * l3 * l3;
  const float m = m3 * m3 * m3;
  const float s = s3 * s3 * s3;
  return {4.0767416621f * l - 3.3077115913f * m + 0.2309699292f * s,
          -1.2684380046f * l + 2.6097574011f * m - 0.3413193965f * s,
          -0.0041960863f * l - 0.7034186147f * m + 1.7076147010f * s};
}

}  // namespace tramelle
