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

 private:
  std::array<std::int32_t, 256> position_{};
  std::array<std::uint8_t, 256> lower_{};
  std::array<std::uint8_t, 256> upper_{};
};

// The three channel tables of a run, red, green and blue.
struct ColourTables {
  ChannelTable red;
  ChannelTable green;
  ChannelTable blue;
};

// The same decision arranged for whole rows of pixels: no comparison of t,
// only byte arithmetic, so that many channels can be decided at once. With
// d = v - lower and s the output step, t < T exactly when 255 * d < T * s
// (a negative d gives t <= -1), that is when d < c(T) = ceil(T * s / 255):
//   Decide(v, T) = (v - d + (d >= c(T) ? s : 0)) & 0xFF
// d lies in 1..255 for two levels; for more, s <= 127 and d lies in -124..s
// (the low end at n = 86, v = 254, where the lower level is 378). So d and
// c(T) are stored plus a bias of 0 or 128 and compared as unsigned bytes:
//   offset(v) = d + bias,  cut(T) = c(T) + bias,
//   Decide(v, T) = (v - offset(v) + bias + (offset(v) >= cut(T) ? s : 0)) & 0xFF
class CutTable {
 public:
  // Requires IsValidLevelCount(level_count).
  explicit CutTable(int level_count);

  // Requires 0 <= threshold <= 255.
  std::uint8_t Decide(int v, int threshold) const {
    return DecideAtCut(v, cut_[static_cast<std::size_t>(threshold)]);
  }
  std::uint8_t DecideAtCut(int v, std::uint8_t cut) const {
    const int offset = offset_[static_cast<std::size_t>(v)];
    // A mask rather than a branch: dithering makes the choice unpredictable.
    const int upper = -static_cast<int>(offset >= cut);
    return static_cast<std::uint8_t>(v - offset + bias_ + (step_ & upper));
  }

  std::uint8_t offset(int v) const { return offset_[static_cast<std::size_t>(v)]; }
  const std::array<std::uint8_t, 256>& offsets() const { return offset_; }
  std::uint8_t cut(int threshold) const { return cut_[static_cast<std::size_t>(threshold)]; }
  int step() const { return step_; }
  int bias() const { return bias_; }
  int level_count() const { return level_count_; }

 private:
  std::array<std::uint8_t, 256> offset_{};
  std::array<std::uint8_t, 256> cut_{};
  int step_ = 0;
  int bias_ = 0;
  int level_count_ = 0;
};

// The three cut tables of a run, red, green and blue.
struct ColourCuts {
  CutTable red;
  CutTable green;
  CutTable blue;
};

}  // namespace tramelle
