// Deciding whole rows of pixels against rows of thresholds.
//
// Every engine works out a threshold for every pixel of a row (a tile of the
// threshold matrix, a periodic ramp, a tile's candidate, a random draw, a
// smoothed field) and then decides the row. RowDecider holds a run's channel
// decisions in a form that decides by byte arithmetic alone, eight or sixteen
// pixels at a time where the processor allows it.
//
// With s = upper - lower (the output step) and d = v - lower, t < T exactly
// when d < ceil(T * s / 255) (a negative d gives t < 0 <= T). d lies in
// 1..255 for two levels and in -124..127 for more, so with a bias of 0 or 128
//   offset(v) = d + bias,  cut(T) = ceil(T * s / 255) + bias
// are bytes, and
//   Decide(v, T) = (v - offset(v) + bias + (offset(v) >= cut(T) ? s : 0)) mod 256
// with an unsigned comparison. The extremes of d: 255 at n = 2, v = 0 (the
// lower level is -255); -124 at n = 86, v = 254 (the lower level is 378).
// Everything is worked out from the level counts alone, without a division
// per value.
//
// In linear light (see Light) the comparison takes a byte of its own against
// cut(T) = min(T + 1, 255), with an unsigned comparison:
//   position(v) = P + 1 for P = -1..252 (0..253), 255 for P = 255;
// position >= cut exactly when P >= T, because P never takes 253 or 254.
// offset still gives the lower level. In sRGB the position is the offset
// itself and the kernels look up only that. A cut word holds the three cut bytes of one threshold
// in colour-word layout: red's in bits 0-7, green's in 8-15, blue's in 16-23.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "dither/internal/instruction_set.h"
#include "matrix/level_counts.h"
#include "matrix/quantizer.h"
#include "surface/surface.h"

namespace tramelle::detail {

// What a pixel's three channels are decided as: the pixel's own, or each its
// grey value, GreyLevel with or without green emphasis (each channel still
// with its own decision).
enum class RowInput { kColour, kGrey, kGreyGreenEmphasis };

class RowDecider {
 public:
  // Requires valid counts; `set` must be available.
  explicit RowDecider(const ChannelCounts& counts, InstructionSet set = ChosenInstructionSet());
  RowDecider(const ChannelCounts& counts, Light light, InstructionSet set = ChosenInstructionSet());
  // Every threshold T decided as StrengthenedThreshold(T, strength).
  RowDecider(const ChannelCounts& counts, Light light, double strength,
             InstructionSet set = ChosenInstructionSet());
  // The decisions of the tables' level counts.
  explicit RowDecider(const ColourTables& tables, InstructionSet set = ChosenInstructionSet());

  // A cut cycle (DecideByCutCycle) is stored with this many words past its
  // period, a copy of its first ones, so that a run of pixels can read past
  // the end of the cycle without wrapping.
  static constexpr std::size_t kCycleTail = 16;
  static constexpr std::size_t kMinCyclePeriod = 16;

  // Requires 0 <= threshold <= 255.
  std::uint32_t CutWord(int threshold) const {
    return cut_words_[static_cast<std::size_t>(threshold)];
  }

  // out[i] = in[i] (as `input` says) decided against cut_words[i];
  // cut_words may be longer.
  void DecideByCuts(std::span<const ColourWord> in, std::span<const std::uint32_t> cut_words,
                    std::span<ColourWord> out, RowInput input = RowInput::kColour) const;
  // out[i] = in[i] (as `input` says) decided against
  // cycle[(start + i) mod period], for patterns that repeat along the row,
  // where period = cycle.size() - kCycleTail. Requires
  // kMinCyclePeriod <= period, start < period and cycle[period + j] == cycle[j].
  void DecideByCutCycle(std::span<const ColourWord> in, std::span<const std::uint32_t> cycle,
                        std::size_t start, std::span<ColourWord> out,
                        RowInput input = RowInput::kColour) const;
  // out[i] = in[i] decided with the threshold thresholds[i]; thresholds may be
  // longer.
  void DecideByThresholds(std::span<const ColourWord> in, std::span<const std::uint8_t> thresholds,
                          std::span<ColourWord> out) const;
  // out[i] = in[i] decided against cut_words[index[i]]: for patterns of few
  // distinct cut words laid out anew for every row. index may be longer.
  void DecideByCutIndex(std::span<const ColourWord> in, std::span<const std::uint16_t> index,
                        std::span<const std::uint32_t> cut_words, std::span<ColourWord> out) const;

  InstructionSet instruction_set() const { return set_; }
  Light light() const { return light_; }

  struct Channel {
    std::array<std::uint8_t, 256> offset;
    std::array<std::uint8_t, 256> position;  // compared with cut; the offset in sRGB
    std::array<std::uint8_t, 256> cut;
    int step;
    int bias;
  };
  // Red, green, blue.
  const std::array<Channel, 3>& channels() const { return channels_; }
  // For gathers, which read words: channel c's offsets moved to byte c.
  const std::array<std::array<std::uint32_t, 256>, 3>& offset_words() const {
    return offset_words_;
  }
  // The same of the positions.
  const std::array<std::array<std::uint32_t, 256>, 3>& position_words() const {
    return position_words_;
  }
  // CutWord of every threshold.
  const std::array<std::uint32_t, 256>& cut_words() const { return cut_words_; }

  // Channels whose decisions are the same share one group, and with it the
  // permutes that look their offsets and cuts up: group g holds the channels
  // whose bits are set in group_bytes(g) (byte k of every pixel belongs to
  // channel k) and its tables are those of channel group_channel(g).
  int group_count() const { return group_count_; }
  int group_channel(int g) const { return group_channel_[static_cast<std::size_t>(g)]; }
  std::uint64_t group_bytes(int g) const { return group_bytes_[static_cast<std::size_t>(g)]; }

 private:
  std::array<Channel, 3> channels_{};
  std::array<std::array<std::uint32_t, 256>, 3> offset_words_{};
  std::array<std::array<std::uint32_t, 256>, 3> position_words_{};
  std::array<std::uint32_t, 256> cut_words_{};
  std::array<int, 3> group_channel_{};
  std::array<std::uint64_t, 3> group_bytes_{};
  int group_count_ = 0;
  InstructionSet set_;
  Light light_ = Light::kSrgb;
};

}  // namespace tramelle::detail
