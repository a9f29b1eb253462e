/*
 * Serves the rank tables included from blue_noise_ranks.inc, checked at compile time to be
 * permutations. BlueNoiseRanks widens a table to int on its first use and hands out the same
 * vector from then on; CopyBlueNoiseRanks rearranges it into the 64x64 form.
 */
#include "matrix/blue_noise.h"

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tramelle {
namespace {

#include "blue_noise_ranks.inc"

// The tables hold permutations: every rank once.
template <std::size_t kCells>
constexpr bool IsPermutation(const std::array<std::uint16_t, kCells>& ranks) {
  std::array<bool, kCells> seen{};
  for (std::uint16_t rank : ranks) {
    // The range test comes first, as it keeps the index into `seen` within bounds.
    if (rank >= kCells || seen[rank]) return false;
    seen[rank] = true;
  }
  return true;
}
static_assert(IsPermutation(kBlueNoiseRanks16));
static_assert(IsPermutation(kBlueNoiseRanks32));
static_assert(IsPermutation(kBlueNoiseRanks64));

std::vector<int> Widened(std::span<const std::uint16_t> ranks) {
  return std::vector<int>(ranks.begin(), ranks.end());
}

}  // namespace

const std::vector<int>& BlueNoiseRanks(int edge) {
  assert(IsBlueNoiseEdge(edge));
  static const std::vector<int> ranks16 = Widened(kBlueNoiseRanks16);
  if (edge == 16) return ranks16;
  static const std::vector<int> ranks32 = Widened(kBlueNoiseRanks32);
  if (edge == 32) return ranks32;
  static const std::vector<int> ranks64 = Widened(kBlueNoiseRanks64);
  return ranks64;
}

void CopyBlueNoiseRanks(int edge, Matrix64& destination) {
  const std::vector<int>& ranks = BlueNoiseRanks(edge);
  for (int y = 0; y < edge; ++y) {
    for (int x = 0; x < edge; ++x) {
      // Raster order turns into x * 64 + y: for edge 16, element (3, 1) moves from entry 19 to
      // cell 193.
      destination[CellIndex(x, y)] = ranks[static_cast<std::size_t>(y * edge + x)];
    }
  }
}

}  // namespace tramelle
