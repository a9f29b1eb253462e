#include "matrix/blue_noise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <numeric>
#include <vector>

#include "matrix/random_source.h"
#include "matrix/void_and_cluster.h"

namespace tramelle {
namespace {

constexpr int kEdges[] = {16, 32, 64};

std::vector<int> RandomPermutation(int cells, RandomSource& random) {
  std::vector<int> ranks(static_cast<std::size_t>(cells));
  std::iota(ranks.begin(), ranks.end(), 0);
  for (int i = cells - 1; i > 0; --i) {
    const int j = (random.Next() * 32768 + random.Next()) % (i + 1);
    std::swap(ranks[static_cast<std::size_t>(i)], ranks[static_cast<std::size_t>(j)]);
  }
  return ranks;
}

// The power of the binary pattern "rank < dots" at low frequencies: the sum
// of |DFT|^2 over the frequencies (u, v), wrapped to -edge/2..edge/2-1, with
// 0 < u^2 + v^2 < (edge / 8)^2. Dots and holes are weighed +1 and 0; DC is
// left out, so the count of dots does not enter.
double LowFrequencyPower(const std::vector<int>& ranks, int edge, int dots) {
  const int reach = edge / 8;
  double power = 0;
  for (int u = -reach; u <= reach; ++u) {
    for (int v = -reach; v <= reach; ++v) {
      const int r2 = u * u + v * v;
      if (r2 == 0 || r2 >= reach * reach) continue;
      double re = 0;
      double im = 0;
      for (int y = 0; y < edge; ++y) {
        for (int x = 0; x < edge; ++x) {
          if (ranks[static_cast<std::size_t>(y * edge + x)] >= dots) continue;
          const double phase = 2 * std::numbers::pi * (u * x + v * y) / edge;
          re += std::cos(phase);
          im -= std::sin(phase);
        }
      }
      power += re * re + im * im;
    }
  }
  return power;
}

TEST(BlueNoiseTest, RanksArePermutations) {
  for (int edge : kEdges) {
    std::vector<int> sorted = BlueNoiseRanks(edge);
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> all(static_cast<std::size_t>(edge * edge));
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(sorted, all) << edge;
  }
}

// At every fill level the low frequencies of a blue-noise pattern carry less
// than a tenth of the power that the mean of four random permutations'
// patterns carries there.
TEST(BlueNoiseTest, LowFrequenciesCarryLittlePower) {
  constexpr double kBound = 0.1;
  RandomSource random;
  random.Seed(11);
  for (int edge : kEdges) {
    const int cells = edge * edge;
    std::vector<std::vector<int>> randoms;
    for (int k = 0; k < 4; ++k) randoms.push_back(RandomPermutation(cells, random));
    for (int percent : {10, 25, 50, 75}) {
      const int dots = cells * percent / 100;
      double random_power = 0;
      for (const auto& ranks : randoms) random_power += LowFrequencyPower(ranks, edge, dots) / 4;
      const double blue_power = LowFrequencyPower(BlueNoiseRanks(edge), edge, dots);
      EXPECT_LT(blue_power, kBound * random_power)
          << "edge " << edge << " at " << percent << "%: blue " << blue_power << ", random "
          << random_power;
    }
  }
}

// FNV-1a over the ranks in raster order, each as four bytes, low first.
std::uint64_t Fingerprint(const std::vector<int>& ranks) {
  std::uint64_t hash = 14695981039346656037ull;
  for (int rank : ranks) {
    for (int shift = 0; shift < 32; shift += 8) {
      hash = (hash ^ ((static_cast<std::uint32_t>(rank) >> shift) & 0xFFu)) * 1099511628211ull;
    }
  }
  return hash;
}

// The matrices as first built here: a compiler, library or processor that
// builds other ones breaks every blue-noise picture made before.
TEST(BlueNoiseTest, IsTheSameOnEveryMachine) {
  EXPECT_EQ(Fingerprint(BlueNoiseRanks(16)), 0x5E083003833E6005ull);
  EXPECT_EQ(Fingerprint(BlueNoiseRanks(32)), 0x11D12DA102E97AC9ull);
  EXPECT_EQ(Fingerprint(BlueNoiseRanks(64)), 0x574BCDB1ED18F7A5ull);
}

// The tables the program is built with are what the construction builds here, now.
TEST(BlueNoiseTest, IsBuiltOnceAndTheSameAsAFreshBuild) {
  EXPECT_EQ(&BlueNoiseRanks(32), &BlueNoiseRanks(32));
  EXPECT_EQ(BlueNoiseRanks(16), MakeBlueNoiseRanks(16));
  for (int edge : kEdges) EXPECT_EQ(BlueNoiseRanks(edge), MakeBlueNoiseRanks(edge)) << edge;
  Matrix64 store{};
  store[CellIndex(16, 0)] = -5;  // outside the corner
  CopyBlueNoiseRanks(16, store);
  EXPECT_EQ(store[CellIndex(3, 5)], BlueNoiseRanks(16)[5 * 16 + 3]);
  EXPECT_EQ(store[CellIndex(16, 0)], -5);
}

}  // namespace
}  // namespace tramelle
