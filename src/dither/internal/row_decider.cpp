/*
 * Builds a run's decision tables once and hands each row to the kernels of the chosen instruction
 * set. The shorter constructors delegate to the longest, which builds the channels, remaps their
 * cuts for the strength, groups equal channels and packs the tables into words, in that order,
 * since the later steps read what the earlier ones leave. The Decide methods change no member:
 * they check sizes by assertion and pass raw pointers on.
 */
#include "dither/internal/row_decider.h"

#include <algorithm>
#include <cassert>
#include <cstdint>

#include "dither/internal/kernel_set.h"
#include "dither/strength.h"

namespace tramelle::detail {

RowDecider::RowDecider(const ColourTables& tables, InstructionSet set)
    : RowDecider(ChannelCounts{tables.red.level_count(), tables.green.level_count(),
                               tables.blue.level_count()},
                 set) {}

RowDecider::RowDecider(const ChannelCounts& counts, InstructionSet set)
    : RowDecider(counts, Light::kSrgb, set) {}

RowDecider::RowDecider(const ChannelCounts& counts, Light light, InstructionSet set)
    : RowDecider(counts, light, kFullStrength, set) {}

RowDecider::RowDecider(const ChannelCounts& counts, Light light, double strength,
                       InstructionSet set)
    : set_(set), light_(light) {
  assert(IsAvailable(set));
  // Runs mostly give the three channels one count.
  channels_[0] = ChannelOf(counts.red, light);
  // Equal counts give equal tables in the same light, so a copy replaces a second build.
  channels_[1] = counts.green == counts.red ? channels_[0] : ChannelOf(counts.green, light);
  channels_[2] = counts.blue == counts.red     ? channels_[0]
                 : counts.blue == counts.green ? channels_[1]
                                               : ChannelOf(counts.blue, light);
  // Every threshold reaches the kernels through its cut, so a strength is a
  // change of the cut tables alone.
  if (strength != kFullStrength) {
    for (Channel& channel : channels_) {
      // The remapping reads from a copy, because an entry overwritten earlier in the loop could
      // otherwise be read again as the source of a later one.
      const std::array<std::uint8_t, 256> cut = channel.cut;
      for (int t = 0; t < 256; ++t) {
        channel.cut[static_cast<std::size_t>(t)] =
            cut[static_cast<std::size_t>(StrengthenedThreshold(t, strength))];
      }
    }
  }
  // One bit per byte of sixteen four-byte pixels: bits 0, 4, 8 and so on are the red bytes, and a
  // shift by c moves them to channel c.
  constexpr std::uint64_t kRedBytes = 0x1111111111111111ull;
  for (int c = 0; c < 3; ++c) {
    int g = 0;
    // Looks for the first group whose representative decides as channel c does. If red and green
    // agree and blue differs, group 0 ends with bytes 0x3333333333333333 and group 1 with
    // 0x4444444444444444.
    while (g < group_count_ &&
           !SameDecisions(
               channels_[static_cast<std::size_t>(group_channel_[static_cast<std::size_t>(g)])],
               channels_[static_cast<std::size_t>(c)])) {
      ++g;
    }
    if (g == group_count_) group_channel_[static_cast<std::size_t>(group_count_++)] = c;
    group_bytes_[static_cast<std::size_t>(g)] |= kRedBytes << c;
  }
  for (std::size_t c = 0; c < 3; ++c) {
    for (std::size_t i = 0; i < 256; ++i) {
      offset_words_[c][i] = static_cast<std::uint32_t>(channels_[c].offset[i]) << (8 * c);
      position_words_[c][i] = static_cast<std::uint32_t>(channels_[c].position[i]) << (8 * c);
      // The cut words start at zero and each channel fills its own byte, so cuts of 10, 20 and 30
      // pack to 0x001E140A.
      cut_words_[i] |= static_cast<std::uint32_t>(channels_[c].cut[i]) << (8 * c);
    }
  }
}

void RowDecider::DecideByCuts(std::span<const ColourWord> in,
                              std::span<const std::uint32_t> cut_words, std::span<ColourWord> out,
                              RowInput input) const {
  assert(out.size() == in.size() && cut_words.size() >= in.size());
  // With kNoWrap as the period, the position never reaches it, so the cycle kernel also serves a
  // plain row.
  KernelsFor(set_).rows.decide_by_cuts(*this, in.data(), {cut_words.data(), kNoWrap, 0}, out.data(),
                                       in.size(), input);
}

void RowDecider::DecideByCutCycle(std::span<const ColourWord> in,
                                  std::span<const std::uint32_t> cycle, std::size_t start,
                                  std::span<ColourWord> out, RowInput input) const {
  assert(out.size() == in.size() && cycle.size() >= kMinCyclePeriod + kCycleTail);
  // The stored size includes the tail: 36 words mean a period of 20.
  const std::size_t period = cycle.size() - kCycleTail;
  assert(start < period);
  assert(std::equal(cycle.begin(), cycle.begin() + kCycleTail, cycle.end() - kCycleTail));
  KernelsFor(set_).rows.decide_by_cuts(*this, in.data(), {cycle.data(), period, start}, out.data(),
                                       in.size(), input);
}

void RowDecider::DecideByThresholds(std::span<const ColourWord> in,
                                    std::span<const std::uint8_t> thresholds,
                                    std::span<ColourWord> out) const {
  assert(out.size() == in.size() && thresholds.size() >= in.size());
  KernelsFor(set_).rows.decide_by_thresholds(*this, in.data(), thresholds.data(), out.data(),
                                             in.size());
}

void RowDecider::DecideByCutIndex(std::span<const ColourWord> in,
                                  std::span<const std::uint16_t> index,
                                  std::span<const std::uint32_t> cut_words,
                                  std::span<ColourWord> out) const {
  // The cut words must not be empty even when the row is.
  assert(out.size() == in.size() && index.size() >= in.size() && !cut_words.empty());
  // Only the indices the row uses are checked; a longer index may hold anything after them.
  assert(std::all_of(index.begin(), index.begin() + static_cast<std::ptrdiff_t>(in.size()),
                     [&](std::uint16_t i) { return i < cut_words.size(); }));
  KernelsFor(set_).rows.decide_by_cut_index(*this, in.data(), index.data(), cut_words, out.data(),
                                            in.size());
}

}  // namespace tramelle::detail
