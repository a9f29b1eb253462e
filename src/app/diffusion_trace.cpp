/*
 * Replays error diffusion up to one requested pixel and records what flowed into that pixel, what
 * it became and what it passed on. The constructor turns the level counts and the scale into
 * lookup tables, so that the replay itself works in integers alone. Trace then starts from a
 * stored ring of error sums, works whole rows in the engine's order and stops at the pixel. It
 * also stores new checkpoints on the way, so a call changes the tracer, and calls on one tracer
 * must not overlap.
 */
#include "app/diffusion_trace.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <span>

namespace tramelle {
namespace {

// The kernels as their authors published them, written out plainly: the
// share of a pixel's error weight / divisor that goes to the pixel dx on in
// the row's direction of work and dy rows down. The tests hold every traced
// pixel to the engine's canvas, so that a kernel here cannot differ from the
// engine's.
struct Tap {
  int dx;
  int dy;
  int weight;
};

struct Kernel {
  int divisor;
  std::span<const Tap> taps;
};

// clang-format off
constexpr Tap kFloydSteinberg[] = {
                          {1, 0, 7},
    {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}};
constexpr Tap kJarvisJudiceNinke[] = {
                                    {1, 0, 7}, {2, 0, 5},
    {-2, 1, 3}, {-1, 1, 5}, {0, 1, 7}, {1, 1, 5}, {2, 1, 3},
    {-2, 2, 1}, {-1, 2, 3}, {0, 2, 5}, {1, 2, 3}, {2, 2, 1}};
constexpr Tap kStucki[] = {
                                    {1, 0, 8}, {2, 0, 4},
    {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2},
    {-2, 2, 1}, {-1, 2, 2}, {0, 2, 4}, {1, 2, 2}, {2, 2, 1}};
// The weights add up to 6 of the divisor 8, so a quarter of each pixel's error is dropped; in the
// other kernels here they add up to the whole divisor.
constexpr Tap kAtkinson[] = {
                          {1, 0, 1}, {2, 0, 1},
    {-1, 1, 1}, {0, 1, 1}, {1, 1, 1},
                {0, 2, 1}};
constexpr Tap kBurkes[] = {
                                    {1, 0, 8}, {2, 0, 4},
    {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2}};
constexpr Tap kSierra[] = {
                                    {1, 0, 5}, {2, 0, 3},
    {-2, 1, 2}, {-1, 1, 4}, {0, 1, 5}, {1, 1, 4}, {2, 1, 2},
                {-1, 2, 2}, {0, 2, 3}, {1, 2, 2}};
constexpr Tap kSierraLite[] = {
                          {1, 0, 2},
    {-1, 1, 1}, {0, 1, 1}};
// clang-format on

// No kernel passes an error further down than the ring of sums holds.
constexpr bool WithinTwoRows(std::span<const Tap> taps) {
  for (const Tap& tap : taps) {
    // A share to the same row must go forward: at dx <= 0 it would land on the pixel itself or on
    // one already worked, whose sum is no longer read.
    if (tap.dy < 0 || tap.dy > 2 || (tap.dy == 0 && tap.dx <= 0)) return false;
  }
  return true;
}
static_assert(WithinTwoRows(kFloydSteinberg) && WithinTwoRows(kJarvisJudiceNinke) &&
              WithinTwoRows(kStucki) && WithinTwoRows(kAtkinson) && WithinTwoRows(kBurkes) &&
              WithinTwoRows(kSierra) && WithinTwoRows(kSierraLite));

Kernel KernelOf(DiffusionKernel kernel) {
  switch (kernel) {
    case DiffusionKernel::kFloydSteinberg:
      return {16, kFloydSteinberg};
    case DiffusionKernel::kJarvisJudiceNinke:
      return {48, kJarvisJudiceNinke};
    case DiffusionKernel::kStucki:
      return {42, kStucki};
    case DiffusionKernel::kAtkinson:
      return {8, kAtkinson};
    case DiffusionKernel::kBurkes:
      return {32, kBurkes};
    case DiffusionKernel::kSierra:
      return {32, kSierra};
    case DiffusionKernel::kSierraLite:
      return {4, kSierraLite};
  }
  return {16, kFloydSteinberg};
}

// Off the linear scale a value stays as it is. On it, 128 becomes lround(0.21586 * 4095) = 884.
int OnScale(int v, bool linear) {
  if (!linear) return v;
  const double c = v / 255.0;
  const double lin = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  return static_cast<int>(std::lround(lin * kDiffusionLinearTop));
}

// Division rounding down, for d > 0. C++ truncates towards zero, so a negative a with a remainder
// needs one less: -5 / 16 gives 0, corrected to -1.
int FloorDiv(std::int64_t a, int d) {
  std::int64_t q = a / d;
  if (a % d != 0 && a < 0) --q;
  return static_cast<int>(q);
}

// The channel's levels, ascending, each with its value on the scale, and for
// every wanted value 0..top the levels on either side of it and the one taken.
struct LevelScale {
  std::vector<int> level;
  std::vector<int> scaled;
  struct Choice {
    int lower;  // indices into level
    int upper;
    int taken;
  };
  std::vector<Choice> choice;
};

// Tabulates the choice for each wanted value, so that Trace only has to index. The search relies
// on the scaled levels ascending. With levels 0 and 255, wanted 127 is 127 from the lower and 128
// from the upper and takes 0; wanted 128 takes 255.
LevelScale LevelsOf(int level_count, bool linear, int top) {
  LevelScale set;
  set.level = detail::LevelSet(level_count);
  for (int level : set.level) set.scaled.push_back(OnScale(level, linear));
  const int last = static_cast<int>(set.scaled.size()) - 1;
  for (int wanted = 0; wanted <= top; ++wanted) {
    const int above = static_cast<int>(
        std::lower_bound(set.scaled.begin(), set.scaled.end(), wanted) - set.scaled.begin());
    const int upper = std::min(above, last);
    // One level twice where wanted is a level or lies past the last one.
    const int lower = above <= last && set.scaled[static_cast<std::size_t>(above)] == wanted ? above
                      : above == 0                                                           ? 0
                                   : above - 1;
    const int from_lower = wanted - set.scaled[static_cast<std::size_t>(lower)];
    const int to_upper = set.scaled[static_cast<std::size_t>(upper)] - wanted;
    set.choice.push_back({lower, upper, from_lower <= to_upper ? lower : upper});
  }
  return set;
}

// Channel 0, red, is the lowest byte of the word, then green and blue; the same order indexes
// every array of three here.
int ChannelOf(ColourWord c, int channel) { return static_cast<int>((c >> (8 * channel)) & 0xFF); }

}  // namespace

DiffusionTracer::DiffusionTracer(const Surface& source, const ChannelCounts& counts,
                                 const ErrorDiffusionParams& params)
    : source_(source), serpentine_(params.serpentine), kernel_(params.kernel) {
  divisor_ = KernelOf(kernel_).divisor;
  top_ = params.linear ? kDiffusionLinearTop : 255;
  const std::array<int, 3> level_counts = {counts.red, counts.green, counts.blue};
  for (std::size_t k = 0; k < 3; ++k) {
    const LevelScale set = LevelsOf(level_counts[k], params.linear, top_);
    levels_[k] = set.level;
    level_scaled_[k] = set.scaled;
    for (const LevelScale::Choice& choice : set.choice)
      choices_[k].push_back({static_cast<std::size_t>(choice.lower),
                             static_cast<std::size_t>(choice.upper),
                             static_cast<std::size_t>(choice.taken)});
  }
  for (int v = 0; v < 256; ++v) scaled_[static_cast<std::size_t>(v)] = OnScale(v, params.linear);
  // Nothing flows into row 0, so its ring is all zero. Trace counts on this entry: it takes
  // checkpoints_.size() - 1 without a test for empty.
  checkpoints_.emplace_back(static_cast<std::size_t>(kRingRows * source.width()), Sums{});
}

DiffusionStep DiffusionTracer::Trace(int x, int y) {
  assert(x >= 0 && y >= 0 && x < source_.width() && y < source_.height());
  const int width = source_.width();
  const int d = divisor_;
  const std::span<const Tap> taps = KernelOf(kernel_).taps;
  // A start at least kReach rows above y, so that every share into (x, y)
  // is passed on the way.
  const std::size_t from =
      std::min(static_cast<std::size_t>(std::max(y - (kRingRows - 1), 0) / kCheckpointRows),
               checkpoints_.size() - 1);
  // A copy, since the replay overwrites the ring and the checkpoint must serve later calls.
  std::vector<Sums> sums = checkpoints_[from];
  const auto sum_at = [&](int px, int py) -> Sums& {
    return sums[static_cast<std::size_t>((py % kRingRows) * width + px)];
  };
  DiffusionStep step;
  step.top = top_;
  step.divisor = d;
  for (int row = static_cast<int>(from) * kCheckpointRows; row <= y; ++row) {
    // Stored before the row is worked, and only when it is the next one due, so the list has no
    // gaps and a replay from an older checkpoint adds no duplicate.
    if (row % kCheckpointRows == 0 &&
        static_cast<std::size_t>(row / kCheckpointRows) == checkpoints_.size()) {
      checkpoints_.push_back(sums);
    }
    // The parity is that of the row in the picture, so the direction does not depend on the
    // checkpoint started from.
    const int direction = serpentine_ && row % 2 == 1 ? -1 : 1;
    // It starts at zero on each row, so what the last pixel of a row leaves is not carried down.
    Sums rest{};  // what the rounding leaves, on to the next pixel
    for (int i = 0; i < width; ++i) {
      const int px = direction > 0 ? i : width - 1 - i;
      const bool target = px == x && row == y;
      Sums& a = sum_at(px, row);
      std::array<int, 3> error{};
      for (int c = 0; c < 3; ++c) {
        const auto k = static_cast<std::size_t>(c);
        const std::int64_t sum = a[k] + rest[k];
        // Rounds to the nearest whole step. With d = 16, a sum of 25 gives floor(33 / 16) = 2 and
        // leaves 25 - 32 = -7 for the next pixel; a sum of -25 gives -2 and leaves 7.
        const int inflow = FloorDiv(sum + d / 2, d);
        const int value = scaled_[static_cast<std::size_t>(ChannelOf(source_.Pixel(px, row), c))];
        const int wanted = std::clamp(value + inflow, 0, top_);
        const Choice choice = choices_[k][static_cast<std::size_t>(wanted)];
        const std::vector<int>& scaled = level_scaled_[k];
        // Measured from the clamped value, so an excess past the scale's ends is lost: value 250
        // with inflow 20 is wanted as 255, and if 255 is a level the error is 0.
        error[k] = wanted - scaled[choice.taken];
        // Must come before rest is overwritten below, since carried is the rest this pixel
        // received.
        if (target) {
          step.direction = direction;
          step.value[k] = value;
          step.sum[k] = static_cast<int>(sum);
          step.carried[k] = static_cast<int>(rest[k]);
          step.inflow[k] = inflow;
          step.wanted[k] = wanted;
          step.around[k] = {scaled[choice.lower], scaled[choice.upper]};
          step.level[k] = levels_[k][choice.taken];
          step.error[k] = error[k];
        }
        rest[k] = sum - static_cast<std::int64_t>(d) * inflow;
      }
      a = {};  // the slot starts over as row + kRingRows
      for (const Tap& tap : taps) {
        // On a row worked from the right the kernel is mirrored, so that dx still points to pixels
        // not yet worked.
        const int tx = px + direction * tap.dx;
        const int ty = row + tap.dy;
        // A share that would leave the picture is dropped, not spread over the other taps.
        if (tx < 0 || tx >= width || ty >= source_.height()) continue;
        Sums& to = sum_at(tx, ty);
        // Shares are added undivided, in 1/D; the division happens once, when the receiving pixel
        // is worked, so no share is rounded by itself.
        for (std::size_t k = 0; k < 3; ++k) to[k] += std::int64_t{error[k]} * tap.weight;
        if (tx == x && ty == y) step.shares.push_back({px, row, tap.weight, error});
        if (target) step.passes.push_back({tx, ty, tap.weight});
      }
      // Only after the taps, so that passes is complete.
      if (target) return step;
    }
  }
  return step;
}

// Builds the tables and replays from row 0 on every call; for several pixels of one rendering,
// keep a DiffusionTracer.
DiffusionStep TraceDiffusion(const Surface& source, const ChannelCounts& counts,
                             const ErrorDiffusionParams& params, int x, int y) {
  return DiffusionTracer(source, counts, params).Trace(x, y);
}

}  // namespace tramelle
