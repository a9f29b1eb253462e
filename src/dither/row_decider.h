// Deciding whole rows of pixels against rows of thresholds.
//
// The engines other than the tiled one work out a threshold for every pixel
// of a row themselves (a periodic ramp, a tile's candidate, a random draw, a
// smoothed field) and then decide the row. RowDecider holds a run's channel
// decisions in a form that decides by byte arithmetic alone, sixteen pixels
// at a time where the processor allows it.
//
// With s = upper - lower (the output step) and d = v - lower, t < T exactly
// when d < ceil(T * s / 255) (a negative d gives t < 0 <= T). d lies in
// 1..255 for two levels and in -124..127 for more, so with a bias of 0 or 128
//   offset(v) = d + bias,  cut(T) = ceil(T * s / 255) + bias
// are bytes, and
//   Decide(v, T) = (v - offset(v) + bias + (offset(v) >= cut(T) ? s : 0)) mod 256
// with an unsigned comparison. Everything comes from the run's ChannelTable:
// s = upper(0) - lower(0) mod 256, and d = v - lower(v) mod 256 (plus the
// bias) is exact within those ranges. A cut word holds the three cut bytes of
// one threshold in colour-word layout: red's in bits 0-7, green's in 8-15,
// blue's in 16-23.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "matrix/quantizer.h"
#include "surface/surface.h"

namespace tramelle::detail {

// The portable loop, and one that decides 16 pixels with AVX-512 byte
// permutes where the processor has them.
enum class RowKernel { kPortable, kAvx512Vbmi };

bool IsRowKernelAvailable(RowKernel kernel);
RowKernel FastestRowKernel();

class RowDecider {
 public:
  // `kernel` must be available.
  explicit RowDecider(const ColourTables& tables, RowKernel kernel = FastestRowKernel());

  // Requires 0 <= threshold <= 255.
  std::uint32_t CutWord(int threshold) const;

  // out[i] = in[i] decided against cut_words[i]; cut_words may be longer.
  void DecideByCuts(std::span<const ColourWord> in, std::span<const std::uint32_t> cut_words,
                    std::span<ColourWord> out) const;
  // out[i] = in[i] decided with the threshold thresholds[i]; thresholds may be
  // longer.
  void DecideByThresholds(std::span<const ColourWord> in, std::span<const std::uint8_t> thresholds,
                          std::span<ColourWord> out) const;
  // out[i] = in[i] decided against cut_words[index[i]]: for patterns of few
  // distinct cut words laid out anew for every row. index may be longer.
  void DecideByCutIndex(std::span<const ColourWord> in, std::span<const std::uint16_t> index,
                        std::span<const std::uint32_t> cut_words, std::span<ColourWord> out) const;

  RowKernel kernel() const { return kernel_; }

  struct Channel {
    std::array<std::uint8_t, 256> offset;
    std::array<std::uint8_t, 256> cut;
    int step;
    int bias;
  };
  // Red, green, blue.
  const std::array<Channel, 3>& channels() const { return channels_; }

  // Channels whose decisions are the same share one group, and with it the
  // permutes that look their offsets and cuts up: group g holds the channels
  // whose bits are set in group_bytes(g) (byte k of every pixel belongs to
  // channel k) and its tables are those of channel group_channel(g).
  int group_count() const { return group_count_; }
  int group_channel(int g) const { return group_channel_[static_cast<std::size_t>(g)]; }
  std::uint64_t group_bytes(int g) const { return group_bytes_[static_cast<std::size_t>(g)]; }

 private:
  std::array<Channel, 3> channels_;
  std::array<int, 3> group_channel_{};
  std::array<std::uint64_t, 3> group_bytes_{};
  int group_count_ = 0;
  RowKernel kernel_;
};

}  // namespace tramelle::detail
