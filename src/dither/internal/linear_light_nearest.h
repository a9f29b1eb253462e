// The palette entry nearest to a colour in linear light, for error diffusion
// to a palette (palette_diffusion.h): colours and entries on the lin16 scale,
// squared Euclidean distances in integers, the lowest index on a tie.
//
// A grid of kGrid^3 cells divides the box `low`..`high` where every asked
// colour lies. Each cell keeps the few entries that can be nearest somewhere
// in it, found the first time a colour falls in the cell: an entry is left
// out only when another one is strictly nearer at every point of the cell,
// so the choice among those kept is the full search's. Cells are filled on
// whichever thread asks first; each cell's content depends only on the
// palette, so the answers do not depend on the threads or their order. A
// cell where more than kKept entries remain is marked, and a colour in it
// searches every entry.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tramelle::detail {

using Lin16Colour = std::array<std::int32_t, 3>;

class LinearLightNearest {
 public:
  static constexpr int kGrid = 64;
  static constexpr int kKept = 3;  // the most entries a cell word holds
  static_assert(kKept == 3);       // its bytes 0..2

  // 1..256 entries, each within low..high, as every asked colour must be.
  LinearLightNearest(std::vector<Lin16Colour> entries, const Lin16Colour& low,
                     const Lin16Colour& high);

  // Inlined into the diffusion's loop, whose registers a call would spill.
  [[gnu::always_inline]] int operator()(const Lin16Colour& wanted) const {
    // By value from here on: a colour kept in registers, never stored to be
    // read back in other widths.
    const std::int32_t r = wanted[0];
    const std::int32_t g = wanted[1];
    const std::int32_t b = wanted[2];
    const std::uint32_t word = CellWord(CellOf(r, g, b));
    if ((word >> 24) == kManyMark) [[unlikely]]
      return SearchAll(r, g, b);
    // Three candidates, ascending, the last repeated when there are fewer:
    // always all three, with selects, since which one wins is hard to guess.
    const int c0 = static_cast<int>(word & 0xFFu);
    const int c1 = static_cast<int>((word >> 8) & 0xFFu);
    const int c2 = static_cast<int>((word >> 16) & 0xFFu);
    const std::int64_t d0 = Distance(r, g, b, c0);
    const std::int64_t d1 = Distance(r, g, b, c1);
    const std::int64_t d2 = Distance(r, g, b, c2);
    int best = d1 < d0 ? c1 : c0;
    const std::int64_t best_distance = d1 < d0 ? d1 : d0;
    best = d2 < best_distance ? c2 : best;
    return best;
  }

  const Lin16Colour& entry(int k) const { return entries_[static_cast<std::size_t>(k)]; }

 private:
  static constexpr std::uint32_t kManyMark = 0xFF;

  [[gnu::always_inline]] std::int64_t Distance(std::int32_t r, std::int32_t g, std::int32_t b,
                                               int k) const {
    const Lin16Colour& e = entries_[static_cast<std::size_t>(k)];
    const std::int64_t dr = r - e[0];
    const std::int64_t dg = g - e[1];
    const std::int64_t db = b - e[2];
    return dr * dr + dg * dg + db * db;
  }

  // floor((v - low) * kGrid / width) on each channel, or one less just below
  // a cell's end, which the cells' widened bounds cover.
  std::size_t AlongChannel(std::size_t ch, std::int32_t v) const {
    const auto offset = static_cast<std::uint64_t>(v - low_[ch]);
    return static_cast<std::size_t>((offset * scale_[ch]) >> 32);
  }
  std::size_t CellOf(std::int32_t r, std::int32_t g, std::int32_t b) const {
    return (AlongChannel(2, b) * kGrid + AlongChannel(1, g)) * kGrid + AlongChannel(0, r);
  }

  [[gnu::always_inline]] std::uint32_t CellWord(std::size_t cell) const {
    std::uint32_t word = cells_[cell].load(std::memory_order_relaxed);
    if (word == 0) [[unlikely]] {
      word = MakeCell(cell);
      cells_[cell].store(word, std::memory_order_relaxed);
    }
    return word;
  }

  // The cell's word: its candidates in bytes 0..2 and their count in byte
  // 3, or kManyMark in byte 3. Never 0, which marks a cell not yet made.
  std::uint32_t MakeCell(std::size_t cell) const;
  int SearchAll(std::int32_t r, std::int32_t g, std::int32_t b) const;

  std::vector<Lin16Colour> entries_;
  Lin16Colour low_;
  std::array<std::int64_t, 3> width_{};
  std::array<std::uint64_t, 3> scale_{};  // kGrid * 2^32 / width, truncated
  mutable std::vector<std::atomic<std::uint32_t>> cells_;
};

}  // namespace tramelle::detail
