// The per-channel decision shared by every engine.
//
// A channel value v (0..255) with a level count n (2..256) lies between two
// output levels, multiples of the output step 255 / (n - 1); a threshold
// T (0..255) picks one of them. With q = (v / (256 / n)) * output step:
//   lower, upper = (q, q + step) if v > q, else (q - step, q)
//   t = ((v - lower) * 255) / (upper - lower)
//   result = t < T ? lower : upper
// All divisions truncate. Levels may lie outside 0..255 (288 for n = 8); the
// engines keep a result's low 8 bits only.
#pragma once

#include <array>
#include <cstdint>

namespace tramelle {

inline constexpr int kMinLevelCount = 2;
inline constexpr int kMaxLevelCount = 256;

constexpr bool IsValidLevelCount(int n) { return n >= kMinLevelCount && n <= kMaxLevelCount; }

struct ChannelStepsResult {
  int input_step;
  int output_step;
};

struct ChannelBoundsResult {
  int lower;
  int upper;
};

// Requires IsValidLevelCount(n).
constexpr ChannelStepsResult ChannelSteps(int n) { return {256 / n, 255 / (n - 1)}; }

constexpr ChannelBoundsResult ChannelBounds(int v, int input_step, int output_step) {
  const int q = (v / input_step) * output_step;
  if (v > q) return {q, q + output_step};
  return {q - output_step, q};
}

constexpr int QuantizeChannel(int v, int upper, int lower, int threshold) {
  const int t = ((v - lower) * 255) / (upper - lower);
  return t < threshold ? lower : upper;
}

// Where a value stands between its two levels, which the threshold is
// compared with.
//   kSrgb:   t above, on the values as they are.
//   kLinear: in linear light. With lin the sRGB transfer function
//            (x / 255 <= 0.04045: (x / 255) / 12.92, else
//            ((x / 255 + 0.055) / 1.055)^2.4), extended to levels outside
//            0..255 by the same formula above and by -lin(-x) below, and
//            p = (lin(v) - lin(lower)) / (lin(upper) - lin(lower)), the
//            upper level is chosen when 255 * p > T, or when v is the upper
//            level itself. So a flat area dithered with thresholds spread
//            evenly over 0..254 has, seen from afar, the linear brightness of
//            its value, within 1/255 of the linear scale between its levels.
//            lin is held in 2^-40 steps and the comparison is exact in
//            integers: with the position P = ceil(255 * p) - 1 (255 for
//            v = upper) the upper level is chosen when P >= T. A value at
//            or below its lower level (the bands that reach past their
//            level, see ChannelBounds) has p <= 0, P = -1, and keeps the
//            lower level; otherwise P stays within 0..252, which the
//            engines rely on (see RowDecider).
// Levels stay the same under both; only the choice between them moves.
enum class Light { kSrgb, kLinear };

// P above, -1..252 or 255; requires v in 0..255, v <= upper, and the bounds
// of a valid level count.
int LinearPosition(int v, int lower, int upper);

// The decision of one channel for every value 0..255, worked out once per run
// from the channel's level count, so that a pixel costs a table read and a
// comparison: Decide(v, T) == QuantizeChannel(v, upper, lower, T) & 0xFF.
class ChannelTable {
 public:
  // Requires IsValidLevelCount(level_count).
  explicit ChannelTable(int level_count, Light light = Light::kSrgb);

  std::uint8_t Decide(int v, int threshold) const {
    return position_[v] < threshold ? lower_[v] : upper_[v];
  }

  // t (or P in linear light) of the value v: below the threshold the lower
  // level is chosen.
  int position(int v) const { return position_[v]; }
  std::uint8_t lower(int v) const { return lower_[v]; }
  std::uint8_t upper(int v) const { return upper_[v]; }
  int level_count() const { return level_count_; }

 private:
  std::array<std::int32_t, 256> position_{};
  std::array<std::uint8_t, 256> lower_{};
  std::array<std::uint8_t, 256> upper_{};
  int level_count_ = 0;
};

// The three channel tables of a run, red, green and blue.
struct ColourTables {
  ChannelTable red;
  ChannelTable green;
  ChannelTable blue;
};

}  // namespace tramelle
