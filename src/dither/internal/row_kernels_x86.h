// What the AVX2 and AVX-512 loops share: the grey formulas as multiplies.
#pragma once

#include <cstdint>

#include "dither/internal/row_decider.h"
#include "surface/surface.h"

namespace tramelle::detail {

// The grey formulas' divisions as the high half of a 16-bit multiply:
// sum / d == (sum * m) >> 16, m = ceil(2^16 / d), for every sum the formula
// can form (r + g + b up to 765; 6r + 8g + b up to 3825).
struct GreyDivision {
  std::uint32_t divisor;
  std::uint32_t largest_sum;
  std::uint32_t multiplier;
};
inline constexpr GreyDivision kEqualWeightDivision{3, 3 * 255, 21846};
inline constexpr GreyDivision kGreenEmphasisDivision{15, 15 * 255, 4370};

constexpr bool IsExact(const GreyDivision& d) {
  for (std::uint32_t sum = 0; sum <= d.largest_sum; ++sum) {
    if ((sum * d.multiplier) >> 16 != sum / d.divisor) return false;
  }
  return d.multiplier < (1u << 16);
}
static_assert(IsExact(kEqualWeightDivision));
static_assert(IsExact(kGreenEmphasisDivision));

// The weights of the grey sum in colour-word layout, 0 for byte 3, and the
// multiplier that divides the sum.
struct GreyFormula {
  explicit GreyFormula(RowInput input) {
    const bool green_emphasis = input == RowInput::kGreyGreenEmphasis;
    weights = green_emphasis ? PackColour(6, 8, 1) : PackColour(1, 1, 1);
    multiplier = (green_emphasis ? kGreenEmphasisDivision : kEqualWeightDivision).multiplier;
  }
  std::uint32_t weights;
  std::uint32_t multiplier;
};

}  // namespace tramelle::detail
