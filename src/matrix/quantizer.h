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

// The decision of one channel for every value 0..255, worked out once per run
// from the channel's level count, so that a pixel costs a table read and a
// comparison: Decide(v, T) == QuantizeChannel(v, upper, lower, T) & 0xFF.
class ChannelTable {
 public:
  // Requires IsValidLevelCount(level_count).
  explicit ChannelTable(int level_count);

  std::uint8_t Decide(int v, int threshold) const {
    return position_[v] < threshold ? lower_[v] : upper_[v];
  }

  // t of the value v: below the threshold the lower level is chosen.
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
