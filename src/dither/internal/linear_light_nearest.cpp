#include "dither/internal/linear_light_nearest.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdlib>
#include <span>
#include <utility>

namespace tramelle::detail {

LinearLightNearest::LinearLightNearest(std::vector<Lin16Colour> entries, const Lin16Colour& low,
                                       const Lin16Colour& high)
    : entries_(std::move(entries)),
      low_(low),
      cells_(static_cast<std::size_t>(kGrid) * kGrid * kGrid) {
  assert(!entries_.empty() && entries_.size() <= 256);
  for (std::size_t ch = 0; ch < 3; ++ch) {
    width_[ch] = static_cast<std::int64_t>(high[ch]) - low[ch] + 1;
    scale_[ch] = (static_cast<std::uint64_t>(kGrid) << 32) / static_cast<std::uint64_t>(width_[ch]);
  }
}

std::uint32_t LinearLightNearest::MakeCell(std::size_t cell) const {
  // The cell's values on each channel, widened by a level on either side,
  // as integers: every bound below is exact.
  Lin16Colour from{};
  Lin16Colour to{};
  for (std::size_t ch = 0; ch < 3; ++ch) {
    const std::int64_t at = static_cast<std::int64_t>(cell % kGrid);
    cell /= kGrid;
    from[ch] = static_cast<std::int32_t>(low_[ch] + at * width_[ch] / kGrid - 1);
    to[ch] = static_cast<std::int32_t>(low_[ch] + ((at + 1) * width_[ch] + kGrid - 1) / kGrid + 1);
  }
  // An entry nearest somewhere in the cell is no farther from the cell than
  // the farthest point of the cell is from whichever entry that is least.
  // Entries' distances to the cell and the entries kept, on the stack: a
  // cell is made in the middle of a render.
  const std::size_t count = entries_.size();
  std::array<std::int64_t, 256> near;
  std::int64_t farthest_best = INT64_MAX;
  for (std::size_t k = 0; k < count; ++k) {
    std::int64_t gap2 = 0;
    std::int64_t far2 = 0;
    for (std::size_t ch = 0; ch < 3; ++ch) {
      const std::int64_t v = entries_[k][ch];
      const std::int64_t gap = v < from[ch] ? from[ch] - v : v > to[ch] ? v - to[ch] : 0;
      const std::int64_t far = std::max(std::abs(v - from[ch]), std::abs(v - to[ch]));
      gap2 += gap * gap;
      far2 += far * far;
    }
    near[k] = gap2;
    farthest_best = std::min(farthest_best, far2);
  }
  std::array<std::uint8_t, 256> kept_entries;
  std::size_t kept_count = 0;
  for (std::size_t k = 0; k < count; ++k) {
    if (near[k] <= farthest_best) kept_entries[kept_count++] = static_cast<std::uint8_t>(k);
  }
  const std::span<const std::uint8_t> kept(kept_entries.data(), kept_count);
  // Of those, one that another is strictly nearer to at every point of the
  // cell is never nearest there, nor tied for it. The difference of the two
  // squared distances is linear in the point, so its least value over the
  // cell is at the corner each channel's sign picks.
  const auto beaten = [&](std::size_t k) {
    for (const std::size_t j : kept) {
      if (j == k) continue;
      std::int64_t least = 0;
      for (std::size_t ch = 0; ch < 3; ++ch) {
        const std::int64_t kc = entries_[k][ch];
        const std::int64_t jc = entries_[j][ch];
        const std::int64_t p = jc > kc ? from[ch] : to[ch];
        least += 2 * p * (jc - kc) + kc * kc - jc * jc;
      }
      if (least > 0) return true;
    }
    return false;
  };
  std::array<std::uint32_t, kKept> candidates{};
  std::uint32_t found = 0;
  for (const std::size_t k : kept) {
    if (beaten(k)) continue;
    if (found == kKept) return kManyMark << 24;
    candidates[found++] = static_cast<std::uint32_t>(k);
  }
  assert(found > 0);
  for (std::uint32_t i = found; i < kKept; ++i) candidates[i] = candidates[found - 1];
  return candidates[0] | candidates[1] << 8 | candidates[2] << 16 | found << 24;
}

int LinearLightNearest::SearchAll(std::int32_t r, std::int32_t g, std::int32_t b) const {
  int best = 0;
  std::int64_t best_distance = INT64_MAX;
  for (std::size_t k = 0; k < entries_.size(); ++k) {
    const std::int64_t distance = Distance(r, g, b, static_cast<int>(k));
    if (distance < best_distance) {
      best = static_cast<int>(k);
      best_distance = distance;
    }
  }
  return best;
}

}  // namespace tramelle::detail
