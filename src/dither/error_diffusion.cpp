#include "dither/error_diffusion.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "matrix/quantizer.h"

namespace tramelle {
namespace {

// One share of a pixel's error: to the pixel dx columns on (in the row's
// direction of work) and dy rows down.
struct Tap {
  int dx;
  int dy;
  int weight;
};

// The kernels as their authors published them: weight / divisor, one line a
// row of the kernel.
// clang-format off
struct FloydSteinberg {
  static constexpr int kDivisor = 16;
  static constexpr std::array<Tap, 4> kTaps{{
                                {1, 0, 7},
      {-1, 1, 3}, {0, 1, 5}, {1, 1, 1},
  }};
};
struct JarvisJudiceNinke {
  static constexpr int kDivisor = 48;
  static constexpr std::array<Tap, 12> kTaps{{
                                            {1, 0, 7}, {2, 0, 5},
      {-2, 1, 3}, {-1, 1, 5}, {0, 1, 7}, {1, 1, 5}, {2, 1, 3},
      {-2, 2, 1}, {-1, 2, 3}, {0, 2, 5}, {1, 2, 3}, {2, 2, 1},
  }};
};
struct Stucki {
  static constexpr int kDivisor = 42;
  static constexpr std::array<Tap, 12> kTaps{{
                                            {1, 0, 8}, {2, 0, 4},
      {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2},
      {-2, 2, 1}, {-1, 2, 2}, {0, 2, 4}, {1, 2, 2}, {2, 2, 1},
  }};
};
struct Atkinson {
  static constexpr int kDivisor = 8;
  static constexpr std::array<Tap, 6> kTaps{{
                                {1, 0, 1}, {2, 0, 1},
      {-1, 1, 1}, {0, 1, 1}, {1, 1, 1},
                  {0, 2, 1},
  }};
};
struct Burkes {
  static constexpr int kDivisor = 32;
  static constexpr std::array<Tap, 7> kTaps{{
                                            {1, 0, 8}, {2, 0, 4},
      {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2},
  }};
};
struct Sierra {
  static constexpr int kDivisor = 32;
  static constexpr std::array<Tap, 10> kTaps{{
                                            {1, 0, 5}, {2, 0, 3},
      {-2, 1, 2}, {-1, 1, 4}, {0, 1, 5}, {1, 1, 4}, {2, 1, 2},
                  {-1, 2, 2}, {0, 2, 3}, {1, 2, 2},
  }};
};
struct SierraLite {
  static constexpr int kDivisor = 4;
  static constexpr std::array<Tap, 3> kTaps{{
                                {1, 0, 2},
      {-1, 1, 1}, {0, 1, 1},
  }};
};
// clang-format on

constexpr int kReach = 2;  // the farthest any kernel passes an error, across or down
constexpr int kRows = kReach + 1;
constexpr int kChannels = 3;
constexpr int kLinearTop = kDiffusionLinearTop;

// Every share goes forward (right in its own row, or a row down), within the
// reach, and no kernel passes on more than the whole error.
template <typename K>
constexpr bool IsForwardKernel(int whole) {
  int sum = 0;
  for (const Tap& tap : K::kTaps) {
    if (tap.dy < 0 || tap.dy > kReach || tap.dx < -kReach || tap.dx > kReach) return false;
    if (tap.dy == 0 && tap.dx <= 0) return false;
    sum += tap.weight;
  }
  return sum == whole;
}
static_assert(IsForwardKernel<FloydSteinberg>(16));
static_assert(IsForwardKernel<JarvisJudiceNinke>(48));
static_assert(IsForwardKernel<Stucki>(42));
static_assert(IsForwardKernel<Atkinson>(6));
static_assert(IsForwardKernel<Burkes>(32));
static_assert(IsForwardKernel<Sierra>(32));
static_assert(IsForwardKernel<SierraLite>(4));

using LevelTable = std::array<std::uint8_t, 256>;

// The three channels' sums of a pixel are kept in one 64-bit word, a 21-bit
// field each (red in bits 0-20, green 21-41, blue 42-62), each field holding
// its sum plus kFieldBias. Pack(r, g, b) = r + g * 2^21 + b * 2^42 modulo 2^64
// is linear, so one addition or multiplication by a weight works on all three
// channels, and a word whose fields all lie in 0..2^21 - 1 is read back field
// by field. Every sum lies within +-(4095 + 1/2) * 48 (the largest scale and
// divisor), inside the +-2^20 the bias leaves, and every u below (the sum
// lifted for the decision) within 0..3 * 4096 * 48.
using Packed = std::uint64_t;
constexpr int kFieldBits = 21;
constexpr Packed kFieldMask = (Packed{1} << kFieldBits) - 1;
constexpr std::int32_t kFieldBias = std::int32_t{1} << (kFieldBits - 1);
constexpr Packed kBiasedZero =
    Packed{kFieldBias} | Packed{kFieldBias} << kFieldBits | Packed{kFieldBias} << (2 * kFieldBits);
static_assert((kLinearTop + 1) * 48 < kFieldBias && 3 * (kLinearTop + 1) * 48 < (1 << kFieldBits));

// Three signed channel values as one word to add to biased sums.
constexpr Packed Pack(int red, int green, int blue) {
  return static_cast<Packed>(static_cast<std::int64_t>(red)) +
         (static_cast<Packed>(static_cast<std::int64_t>(green)) << kFieldBits) +
         (static_cast<Packed>(static_cast<std::int64_t>(blue)) << (2 * kFieldBits));
}

constexpr Packed PackAll(int value) { return Pack(value, value, value); }

constexpr std::int32_t Field(Packed sums, int channel) {
  return static_cast<std::int32_t>((sums >> (kFieldBits * channel)) & kFieldMask) - kFieldBias;
}
static_assert(Field(kBiasedZero + Pack(-12300, 12300, -1), 0) == -12300);
static_assert(Field(kBiasedZero + Pack(-12300, 12300, -1), 1) == 12300);
static_assert(Field(kBiasedZero + Pack(-12300, 12300, -1), 2) == -1);

// The sums passed on to three rows, each with kReach spare pixels on either
// side for the shares that fall off the picture.
class ErrorRows {
 public:
  explicit ErrorRows(int width)
      : stride_(static_cast<std::size_t>(width) + 2 * kReach),
        sums_(stride_ * kRows, kBiasedZero) {}

  // The row y + dy of a run at row y, pointing at the pixel x = 0.
  Packed* Row(int y, int dy) {
    return sums_.data() + static_cast<std::size_t>((y + dy) % kRows) * stride_ + kReach;
  }
  // Row y is done; its buffer starts over as row y + kRows.
  void Finish(int y) {
    Packed* row = sums_.data() + static_cast<std::size_t>(y % kRows) * stride_;
    std::fill(row, row + stride_, kBiasedZero);
  }

 private:
  std::size_t stride_;
  std::vector<Packed> sums_;
};

// The weight of the share to the pixel dx on in the same row (0 if none).
template <typename K>
constexpr int SameRowWeight(int dx) {
  for (const Tap& tap : K::kTaps) {
    if (tap.dy == 0 && tap.dx == dx) return tap.weight;
  }
  return 0;
}

// The scale a channel is diffused on: the stored values 0..255 themselves,
// or linear light in 4095ths (the sRGB transfer function, rounded).
struct Scale {
  int top;                        // 255 or 4095
  std::array<int, 256> of_value;  // a stored value on the scale
};

const Scale& StoredScale() {
  static const Scale scale = [] {
    Scale s{255, {}};
    for (int v = 0; v < 256; ++v) s.of_value[static_cast<std::size_t>(v)] = v;
    return s;
  }();
  return scale;
}

const Scale& LinearScale() {
  static const Scale scale = [] {
    Scale s{kLinearTop, {}};
    for (int v = 0; v < 256; ++v) {
      const double c = v / 255.0;
      const double lin = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
      s.of_value[static_cast<std::size_t>(v)] = static_cast<int>(std::lround(lin * kLinearTop));
    }
    return s;
  }();
  return scale;
}

// A run's tables for a kernel of divisor D. By u / D = wanted + top + 1
// (wanted -(top + 1)..2 * top + 1 before the clamp): the error left, as a
// packed share of that channel alone, and the level, in its colour-word
// place. Reading the clamp out of the table keeps it off the chain of
// dependent steps that links each pixel to the one before. By a stored value
// v: its scaled value times D in its field (red's with the lift of all three).
struct Decisions {
  std::array<std::vector<Packed>, kChannels> error;
  std::array<std::vector<ColourWord>, kChannels> level;
  std::array<std::array<Packed, 256>, kChannels> value{};
};

Decisions MakeDecisions(const std::array<std::vector<int>, kChannels>& level_sets,
                        const Scale& scale, int divisor) {
  const int offset = scale.top + 1;
  const auto size = static_cast<std::size_t>(3 * offset);
  const auto scaled = [&](int v) { return scale.of_value[static_cast<std::size_t>(v)]; };
  Decisions d;
  for (int c = 0; c < kChannels; ++c) {
    const auto k = static_cast<std::size_t>(c);
    const int shift = kFieldBits * c;
    d.error[k].resize(size);
    d.level[k].resize(size);
    // The level nearest to each wanted value 0..top, the lower one on a tie;
    // the scale rises with the value, so the levels are walked once.
    const std::vector<int>& set = level_sets[k];
    std::vector<int> nearest(static_cast<std::size_t>(offset));
    std::size_t above = 0;  // the first level at or above wanted, if any
    for (int wanted = 0; wanted < offset; ++wanted) {
      while (above < set.size() && scaled(set[above]) < wanted) ++above;
      const int upper = set[std::min(above, set.size() - 1)];
      const int lower = above == 0 ? upper : set[above - 1];
      nearest[static_cast<std::size_t>(wanted)] =
          wanted - scaled(lower) <= scaled(upper) - wanted ? lower : upper;
    }
    for (std::size_t i = 0; i < size; ++i) {
      const int wanted = std::clamp(static_cast<int>(i) - offset, 0, scale.top);
      const int level = nearest[static_cast<std::size_t>(wanted)];
      d.error[k][i] = static_cast<Packed>(static_cast<std::int64_t>(wanted - scaled(level)))
                      << shift;
      d.level[k][i] = static_cast<ColourWord>(level) << (8 * c);
    }
    for (int v = 0; v < 256; ++v) {
      d.value[k][static_cast<std::size_t>(v)] = static_cast<Packed>(scaled(v) * divisor) << shift;
    }
  }
  const Packed lift = PackAll(offset * divisor - kFieldBias);
  for (Packed& v : d.value[0]) v += lift;
  return d;
}

// One row, worked in direction `Step` (+1 left to right, -1 right to left),
// all three channels at once in packed words. For each channel's field, with
// s the scaled value and t the scale's top,
//   u = a + s * D + D/2 + (t + 1) * D     (never negative, below 3 (t + 1) D)
//   floor(u / D) = wanted + t + 1,  u mod D - D/2 = a - D * floor((a + D/2) / D).
// The shares within the row are carried in registers (`ahead1` for the next
// pixel, `ahead2` for the one after), with the next pixel's D/2 and its rest
// u mod D folded in; the shares to the rows below go to memory.
template <typename K, int Step>
void DiffuseRow(std::span<const ColourWord> in, std::span<ColourWord> out,
                const Decisions& decisions, ErrorRows& rows, int y) {
  constexpr int D = K::kDivisor;
  constexpr bool kPowerOfTwo = (D & (D - 1)) == 0;
  constexpr auto kNext = static_cast<Packed>(SameRowWeight<K>(1));
  constexpr auto kAfterNext = static_cast<Packed>(SameRowWeight<K>(2));
  constexpr Packed kRestMask = PackAll(D - 1);
  constexpr auto kDivisor = static_cast<Packed>(D);
  static_assert(kNext > 0);
  Packed* const row[kRows] = {rows.Row(y, 0), rows.Row(y, 1), rows.Row(y, 2)};
  Packed ahead1 = PackAll(D / 2);
  Packed ahead2 = 0;
  const int width = static_cast<int>(in.size());
  for (int i = 0; i < width; ++i) {
    const int x = Step > 0 ? i : width - 1 - i;
    const ColourWord c = in[static_cast<std::size_t>(x)];
    const Packed u = row[0][x] + ahead1 + decisions.value[0][c & 0xFFu] +
                     decisions.value[1][(c >> 8) & 0xFFu] + decisions.value[2][(c >> 16) & 0xFFu];
    const std::size_t i0 = (u & kFieldMask) / kDivisor;
    const std::size_t i1 = ((u >> kFieldBits) & kFieldMask) / kDivisor;
    const std::size_t i2 = (u >> (2 * kFieldBits)) / kDivisor;
    const Packed errors = decisions.error[0][i0] + decisions.error[1][i1] + decisions.error[2][i2];
    out[static_cast<std::size_t>(x)] =
        decisions.level[0][i0] | decisions.level[1][i1] | decisions.level[2][i2];
    Packed rest;
    if constexpr (kPowerOfTwo) {
      rest = u & kRestMask;
    } else {
      rest = u - (i0 + (i1 << kFieldBits) + (i2 << (2 * kFieldBits))) * kDivisor;
    }
    ahead1 = ahead2 + errors * kNext + rest;
    ahead2 = errors * kAfterNext;
    for (const Tap& tap : K::kTaps) {
      if (tap.dy != 0) row[tap.dy][x + Step * tap.dx] += errors * static_cast<Packed>(tap.weight);
    }
  }
}

template <typename K>
void Diffuse(const Surface& source, Surface& canvas,
             const std::array<std::vector<int>, kChannels>& level_sets, const Scale& scale,
             bool serpentine) {
  const Decisions levels = MakeDecisions(level_sets, scale, K::kDivisor);
  ErrorRows rows(source.width());
  for (int y = 0; y < source.height(); ++y) {
    if (serpentine && y % 2 == 1) {
      DiffuseRow<K, -1>(source.Row(y), canvas.Row(y), levels, rows, y);
    } else {
      DiffuseRow<K, 1>(source.Row(y), canvas.Row(y), levels, rows, y);
    }
    rows.Finish(y);
  }
}

}  // namespace

namespace detail {

std::vector<int> LevelSet(int level_count) {
  assert(IsValidLevelCount(level_count));
  const ChannelStepsResult steps = ChannelSteps(level_count);
  std::vector<int> set;
  for (int v = 0; v < 256; ++v) {
    const ChannelBoundsResult bounds = ChannelBounds(v, steps.input_step, steps.output_step);
    for (int level : {bounds.lower, bounds.upper}) {
      if (level >= 0 && level <= 255) set.push_back(level);
    }
  }
  std::ranges::sort(set);
  set.erase(std::unique(set.begin(), set.end()), set.end());
  return set;
}

LevelTable NearestLevels(int level_count) {
  const std::vector<int> set = LevelSet(level_count);
  LevelTable nearest{};
  auto above = set.begin();  // the first level >= u, if any
  for (int u = 0; u < 256; ++u) {
    while (above != set.end() && *above < u) ++above;
    const int upper = above == set.end() ? set.back() : *above;
    const int lower = above == set.begin() ? upper : *(above - 1);
    nearest[static_cast<std::size_t>(u)] =
        static_cast<std::uint8_t>(u - lower <= upper - u ? lower : upper);
  }
  return nearest;
}

}  // namespace detail

void RenderErrorDiffusion(const Surface& source, Surface& canvas, const ChannelCounts& counts,
                          const ErrorDiffusionParams& params) {
  assert(source.SameSize(canvas));
  const std::array<std::vector<int>, kChannels> sets = {
      detail::LevelSet(counts.red), detail::LevelSet(counts.green), detail::LevelSet(counts.blue)};
  const Scale& scale = params.linear ? LinearScale() : StoredScale();
  const bool s = params.serpentine;
  switch (params.kernel) {
    case DiffusionKernel::kFloydSteinberg:
      return Diffuse<FloydSteinberg>(source, canvas, sets, scale, s);
    case DiffusionKernel::kJarvisJudiceNinke:
      return Diffuse<JarvisJudiceNinke>(source, canvas, sets, scale, s);
    case DiffusionKernel::kStucki:
      return Diffuse<Stucki>(source, canvas, sets, scale, s);
    case DiffusionKernel::kAtkinson:
      return Diffuse<Atkinson>(source, canvas, sets, scale, s);
    case DiffusionKernel::kBurkes:
      return Diffuse<Burkes>(source, canvas, sets, scale, s);
    case DiffusionKernel::kSierra:
      return Diffuse<Sierra>(source, canvas, sets, scale, s);
    case DiffusionKernel::kSierraLite:
      return Diffuse<SierraLite>(source, canvas, sets, scale, s);
  }
}

}  // namespace tramelle
