/*
 * Decides the dithered colour of each pixel in a row, one pixel at a time in plain C++. ChannelOf
 * builds tables per value and per threshold, so a decision takes only look-ups, one comparison and
 * byte arithmetic. The three row loops differ in where a pixel's cuts come from (a repeating
 * cycle, a threshold sent through the cut tables, or an index into a list), and all end in
 * DecideWord.
 */
#include <algorithm>
#include <cassert>
#include <cstdint>

#include "dither/internal/row_kernels.h"
#include "surface/grey.h"

namespace tramelle::detail {

using Channel = RowDecider::Channel;

Channel ChannelOf(int level_count, Light light) {
  assert(IsValidLevelCount(level_count));
  const ChannelStepsResult steps = ChannelSteps(level_count);
  Channel channel{};
  channel.step = steps.output_step;
  channel.bias = level_count == 2 ? 0 : 128;
  // q = (v / input step) * output step, kept up to date as v counts up
  // instead of divided out for every value.
  int q = 0;
  int next_q_at = steps.input_step;
  for (int v = 0; v < 256; ++v) {
    if (v == next_q_at) {
      q += channel.step;
      next_q_at += steps.input_step;
    }
    // A value equal to q counts as the upper level of its pair: in sRGB with step 51, v = q = 51
    // gives lower 0 and d 51, which meets even the largest cut, so the level maps to itself.
    const int lower = v > q ? q : q - channel.step;
    const int d = v - lower;
    assert(lower == ChannelBounds(v, steps.input_step, steps.output_step).lower);
    assert(level_count == 2 ? d >= 1 && d <= 255 : d >= -124 && d <= channel.step);
    // Beyond two levels d can go down to -124, which the bias lifts to 4, so a byte holds it; with
    // two levels d is 1..255 already.
    channel.offset[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(d + channel.bias);
    int position = d + channel.bias;
    if (light == Light::kLinear) {
      const int p = LinearPosition(v, lower, lower + channel.step);
      assert(p == 255 || p <= 252);
      // Positions and cuts both move up by one, so p >= t still decides. 255 meets every cut; the
      // others stop at 253 and fail the cut of 255 that thresholds 254 and 255 share.
      position = p == 255 ? 255 : p + 1;
    }
    channel.position[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(position);
  }
  // In sRGB with step 51, threshold 128 gives 6528 / 255 = 25.6, rounded up to 26: d = 26 takes
  // the upper level, d = 25 the lower.
  for (int t = 0; t < 256; ++t) {
    // ceil(T * s / 255) in sRGB
    const int cut = light == Light::kLinear ? std::min(t + 1, 255)
                                            : (t * channel.step + 254) / 255 + channel.bias;
    channel.cut[static_cast<std::size_t>(t)] = static_cast<std::uint8_t>(cut);
  }
  return channel;
}

bool SameDecisions(const Channel& a, const Channel& b) {
  return a.offset == b.offset && a.position == b.position && a.cut == b.cut && a.step == b.step &&
         a.bias == b.bias;
}

namespace {

std::uint32_t DecideChannel(const Channel& channel, std::uint32_t v, std::uint32_t cut) {
  const std::uint32_t offset = channel.offset[v];
  // A mask rather than a branch: dithering makes the choice unpredictable.
  const std::uint32_t upper = 0u - static_cast<std::uint32_t>(channel.position[v] >= cut);
  // The lower level may be negative and wraps: in sRGB with step 51, v = 0 gives 0 - 179 + 128 =
  // -51, and the added step brings it back to 0.
  return (v - offset + static_cast<std::uint32_t>(channel.bias) +
          (static_cast<std::uint32_t>(channel.step) & upper)) &
         0xFFu;
}

ColourWord DecideWord(const std::array<Channel, 3>& channels, ColourWord c, std::uint32_t cuts) {
  return DecideChannel(channels[0], c & 0xFFu, cuts & 0xFFu) |
         DecideChannel(channels[1], (c >> 8) & 0xFFu, (cuts >> 8) & 0xFFu) << 8 |
         DecideChannel(channels[2], (c >> 16) & 0xFFu, (cuts >> 16) & 0xFFu) << 16;
}

template <typename Input>
void DecideByCutsLoop(const RowDecider& decider, const ColourWord* in, CutCycle cuts,
                      ColourWord* out, std::size_t n, Input input) {
  const auto& channels = decider.channels();
  std::size_t k = cuts.k;
  for (std::size_t x = 0; x < n; ++x) {
    out[x] = DecideWord(channels, input(in[x]), cuts.words[k]);
    // The wrap tests for equality only, so the starting k must be below the period.
    if (++k == cuts.period) k = 0;
  }
}

}  // namespace

void DecideByCutsPortable(const RowDecider& decider, const ColourWord* in, CutCycle cuts,
                          ColourWord* out, std::size_t n, RowInput input) {
  switch (input) {
    case RowInput::kColour:
      return DecideByCutsLoop(decider, in, cuts, out, n, [](ColourWord c) { return c; });
    case RowInput::kGrey:
      return DecideByCutsLoop(decider, in, cuts, out, n,
                              [](ColourWord c) { return GreyColour(GreyLevel(c, 0)); });
    case RowInput::kGreyGreenEmphasis:
      return DecideByCutsLoop(decider, in, cuts, out, n,
                              [](ColourWord c) { return GreyColour(GreyLevel(c, 1)); });
  }
}

void DecideByThresholdsPortable(const RowDecider& decider, const ColourWord* in,
                                const std::uint8_t* thresholds, ColourWord* out, std::size_t n) {
  const auto& channels = decider.channels();
  for (std::size_t x = 0; x < n; ++x) {
    const std::size_t t = thresholds[x];
    const std::uint32_t cuts = static_cast<std::uint32_t>(channels[0].cut[t]) |
                               static_cast<std::uint32_t>(channels[1].cut[t]) << 8 |
                               static_cast<std::uint32_t>(channels[2].cut[t]) << 16;
    out[x] = DecideWord(channels, in[x], cuts);
  }
}

// Every index[x] must be below the number of cut words, as it is used unchecked.
void DecideByCutIndexPortable(const RowDecider& decider, const ColourWord* in,
                              const std::uint16_t* index, const std::uint32_t* cut_words,
                              ColourWord* out, std::size_t n) {
  const auto& channels = decider.channels();
  for (std::size_t x = 0; x < n; ++x) out[x] = DecideWord(channels, in[x], cut_words[index[x]]);
}
namespace {

// Fits the set's signature, whose span also carries the length that the AVX-512 loop needs to
// choose between registers and gathering.
void DecideByCutIndexSpan(const RowDecider& decider, const ColourWord* in,
                          const std::uint16_t* index, std::span<const std::uint32_t> cut_words,
                          ColourWord* out, std::size_t n) {
  DecideByCutIndexPortable(decider, in, index, cut_words.data(), out, n);
}

}  // namespace

const RowKernelSet& PortableRowKernels() {
  static constexpr RowKernelSet kSet{DecideByCutsPortable, DecideByThresholdsPortable,
                                     DecideByCutIndexSpan};
  return kSet;
}

}  // namespace tramelle::detail
