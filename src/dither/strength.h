// How far a method moves a value off its nearest level.
//
// A strength s in 0..1 scales what the dither adds to the plain mapping:
//   threshold methods compare a value's position between its levels with
//     T' = 128 + round(s * (T - 128))
//   instead of the method's own threshold T, so s = 0 compares every value
//   with the middle (the nearest level, the lower one when the position is
//   below 128) and s = 1 leaves every threshold as it is;
//   error diffusion passes on round(s * error) instead of the error (halves
//   away from zero), so s = 0 maps every value to its nearest level and s = 1
//   diffuses as without a strength.
// In linear light the position and the error are those of linear light.
#pragma once

#include <cmath>

namespace tramelle {

inline constexpr double kFullStrength = 1.0;
inline constexpr int kMiddleThreshold = 128;

inline int StrengthenedThreshold(int threshold, double strength) {
  if (strength == kFullStrength) return threshold;
  return kMiddleThreshold +
         static_cast<int>(std::lround(strength * (threshold - kMiddleThreshold)));
}

inline long long StrengthenedError(long long error, double strength) {
  if (strength == kFullStrength) return error;
  return std::llround(strength * static_cast<double>(error));
}

}  // namespace tramelle
