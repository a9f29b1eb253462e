// Jumping the random source ahead, and drawing many numbers side by side.
//
// One step of the generator is the affine map s -> 214013 * s + 2531011
// (mod 2^32). Affine maps compose into affine maps:
//   (a1, c1) followed by (a2, c2) = (a2 * a1, a2 * c1 + c2),
// so k steps are a single map (A_k, C_k), found with about log2(k) squarings.
// That lets a band of rows start from the very state its first pixel would
// see after all the draws before it, and lets kDrawLanes lanes hold kDrawLanes
// consecutive states that each advance kDrawLanes steps at a time: every
// draw keeps its place in the one sequence that RandomSource produces.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tramelle::detail {

struct AffineStep {
  std::uint32_t multiplier;
  std::uint32_t increment;

  constexpr std::uint32_t operator()(std::uint32_t state) const {
    return multiplier * state + increment;
  }
};

// The map of RandomSource::Next().
inline constexpr AffineStep kRandomStep{214013u, 2531011u};

// `first`, then `second`.
constexpr AffineStep Then(AffineStep first, AffineStep second) {
  return {second.multiplier * first.multiplier,
          second.multiplier * first.increment + second.increment};
}

// The map of `count` steps (the identity for 0). All powers of one map
// commute, so the order in which the squares are taken does not matter.
constexpr AffineStep RandomSteps(std::uint64_t count) {
  AffineStep steps{1u, 0u};
  AffineStep power = kRandomStep;
  for (; count != 0; count >>= 1) {
    if (count & 1u) steps = Then(steps, power);
    power = Then(power, power);
  }
  return steps;
}

// The number RandomSource::Next() returns once it has reached `state`.
constexpr int DrawOfState(std::uint32_t state) { return static_cast<int>((state >> 16) & 0x7FFFu); }

inline constexpr int kDrawLanes = 16;

// Lane l starts at the state l + 1 steps on, the state of the lane's first
// draw; every lane then moves kDrawLanes steps at a time.
inline constexpr std::array<AffineStep, kDrawLanes> kLaneStarts = [] {
  std::array<AffineStep, kDrawLanes> starts{};
  for (std::size_t l = 0; l < starts.size(); ++l) starts[l] = RandomSteps(l + 1);
  return starts;
}();
inline constexpr AffineStep kLaneAdvance = RandomSteps(kDrawLanes);

// out[i] = map(the i-th draw after `state`), i counted from 0, for the whole
// of `out`; the caller's state is not moved. Written lane-wise so that the
// compiler can keep the lanes in vector registers.
template <typename T, typename Map>
void FillWithDraws(std::uint32_t state, std::span<T> out, Map map) {
  std::array<std::uint32_t, kDrawLanes> lanes;
  for (std::size_t l = 0; l < lanes.size(); ++l) lanes[l] = kLaneStarts[l](state);
  std::size_t i = 0;
  for (; i + kDrawLanes <= out.size(); i += kDrawLanes) {
    for (std::size_t l = 0; l < lanes.size(); ++l) {
      out[i + l] = map(DrawOfState(lanes[l]));
      lanes[l] = kLaneAdvance(lanes[l]);
    }
  }
  for (std::size_t l = 0; i + l < out.size(); ++l) out[i + l] = map(DrawOfState(lanes[l]));
}

}  // namespace tramelle::detail
