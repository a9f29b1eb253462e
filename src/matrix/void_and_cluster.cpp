#include "matrix/void_and_cluster.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>

#include "matrix/random_source.h"

namespace tramelle {
namespace {

// The filter's reach: exp(-r^2 / (2 * 1.5^2)) * 2^24 rounds to 0 beyond
// r^2 = 78, so a wrapped offset of up to 32 either way covers every tile.
constexpr int kReach = 32;
constexpr double kTwoSigmaSquared = 2 * 1.5 * 1.5;
constexpr double kFilterScale = 1 << 24;

// exp(-a) for 0 <= a, in plain double operations (each rounded the same way
// on every machine, and here evaluated by the compiler): the series of
// exp(-a / 64), then squared six times.
constexpr double ExpOfMinus(double a) {
  const double x = -a / 64;
  double term = 1;
  double sum = 1;
  for (int k = 1; k < 24; ++k) {
    term *= x / k;
    sum += term;
  }
  for (int k = 0; k < 6; ++k) sum *= sum;
  return sum;
}

using FilterTable = std::array<std::int32_t, (kReach + 1) * (kReach + 1)>;

// round(2^24 * exp(-(dx^2 + dy^2) / (2 * sigma^2))) at [dx * (kReach + 1) + dy].
constexpr FilterTable MakeFilter() {
  FilterTable filter{};
  for (int dx = 0; dx <= kReach; ++dx) {
    for (int dy = 0; dy <= kReach; ++dy) {
      const double a = (dx * dx + dy * dy) / kTwoSigmaSquared;
      const double value = a > 40 ? 0 : ExpOfMinus(a) * kFilterScale + 0.5;
      filter[static_cast<std::size_t>(dx * (kReach + 1) + dy)] = static_cast<std::int32_t>(value);
    }
  }
  return filter;
}
constexpr FilterTable kFilter = MakeFilter();
static_assert(kFilter[0] == 1 << 24);

// The filter is 0 once either offset passes 8, so a change touches a window
// of 17 x 17 cells around the dot.
constexpr int kWindow = 8;
constexpr bool FilterEndsAtTheWindow() {
  for (int dx = 0; dx <= kReach; ++dx) {
    for (int dy = 0; dy <= kReach; ++dy) {
      const bool outside = dx > kWindow || dy > kWindow;
      if (outside && kFilter[static_cast<std::size_t>(dx * (kReach + 1) + dy)] != 0) return false;
    }
  }
  return kFilter[static_cast<std::size_t>(kWindow * (kReach + 1))] != 0;
}
static_assert(FilterEndsAtTheWindow());

constexpr std::uint32_t kSeed = 7;

// The dots of one pattern on an edge x edge torus and the filter's sum over
// them at every cell; cells in raster order.
class Pattern {
 public:
  explicit Pattern(int edge)
      : edge_(edge),
        cells_(static_cast<std::size_t>(edge * edge)),
        filter_(cells_),
        energy_(cells_),
        dot_(cells_) {
    // The filter at every wrapped offset, so a change is one pass of adds.
    for (int dy = 0; dy < edge; ++dy) {
      for (int dx = 0; dx < edge; ++dx) {
        const int wx = dx <= edge / 2 ? dx : edge - dx;
        const int wy = dy <= edge / 2 ? dy : edge - dy;
        filter_[Cell(dx, dy)] = kFilter[static_cast<std::size_t>(wx * (kReach + 1) + wy)];
      }
    }
  }

  void Set(std::size_t cell, bool dot) {
    assert(dot_[cell] != dot);
    dot_[cell] = dot;
    const int sign = dot ? 1 : -1;
    const int cx = static_cast<int>(cell) % edge_;
    const int cy = static_cast<int>(cell) / edge_;
    // Offsets lo..hi reach every cell of the window once, also on a tile
    // narrower than the window.
    const int lo = -std::min(kWindow, edge_ / 2);
    const int hi = std::min(kWindow, edge_ - 1 - edge_ / 2);
    for (int oy = lo; oy <= hi; ++oy) {
      const int dy = (oy + edge_) % edge_;
      const int y = (cy + dy) % edge_;
      for (int ox = lo; ox <= hi; ++ox) {
        const int dx = (ox + edge_) % edge_;
        energy_[Cell((cx + dx) % edge_, y)] += sign * filter_[Cell(dx, dy)];
      }
    }
  }

  // The dot with the highest sum, the first of equals.
  std::size_t TightestCluster() const {
    std::size_t best = cells_;
    for (std::size_t i = 0; i < cells_; ++i) {
      if (dot_[i] && (best == cells_ || energy_[i] > energy_[best])) best = i;
    }
    assert(best < cells_);
    return best;
  }

  // The empty cell with the lowest sum, the first of equals.
  std::size_t LargestVoid() const {
    std::size_t best = cells_;
    for (std::size_t i = 0; i < cells_; ++i) {
      if (!dot_[i] && (best == cells_ || energy_[i] < energy_[best])) best = i;
    }
    assert(best < cells_);
    return best;
  }

  bool HasDot(std::size_t cell) const { return dot_[cell]; }

 private:
  std::size_t Cell(int x, int y) const { return static_cast<std::size_t>(y * edge_ + x); }

  int edge_;
  std::size_t cells_;
  std::vector<std::int32_t> filter_;
  std::vector<std::int64_t> energy_;
  std::vector<bool> dot_;
};

Pattern InitialPattern(int edge, int dots) {
  Pattern pattern(edge);
  RandomSource random;
  random.Seed(kSeed);
  const auto cells = static_cast<std::size_t>(edge * edge);
  for (int placed = 0; placed < dots;) {
    const std::size_t cell =
        static_cast<std::size_t>(random.Next()) * cells / (RandomSource::kMax + 1);
    if (pattern.HasDot(cell)) continue;
    pattern.Set(cell, true);
    ++placed;
  }
  // Settles within a few hundred moves; the bound only guards the loop.
  for (std::size_t moves = 0; moves < 4 * cells; ++moves) {
    const std::size_t cluster = pattern.TightestCluster();
    pattern.Set(cluster, false);
    const std::size_t void_cell = pattern.LargestVoid();
    pattern.Set(void_cell, true);
    if (void_cell == cluster) break;
  }
  return pattern;
}

}  // namespace

std::vector<int> MakeBlueNoiseRanks(int edge) {
  assert(edge == 16 || edge == 32 || edge == 64);
  const int cells = edge * edge;
  const int initial_dots = cells / 10;
  const Pattern initial = InitialPattern(edge, initial_dots);
  std::vector<int> ranks(static_cast<std::size_t>(cells), -1);

  Pattern removing = initial;
  for (int rank = initial_dots - 1; rank >= 0; --rank) {
    const std::size_t cell = removing.TightestCluster();
    removing.Set(cell, false);
    ranks[cell] = rank;
  }
  Pattern filling = initial;
  for (int rank = initial_dots; rank < cells; ++rank) {
    const std::size_t cell = filling.LargestVoid();
    filling.Set(cell, true);
    ranks[cell] = rank;
  }
  return ranks;
}

}  // namespace tramelle
