// The error-diffusion kernels as their authors published them, shared by
// the engine's loops.
#pragma once

#include <array>

namespace tramelle::detail {

// One share of a pixel's error: to the pixel dx columns on (in the row's
// direction of work) and dy rows down.
struct Tap {
  int dx;
  int dy;
  int weight;
};

// The kernels as their authors published them: weight / divisor, one line a
// row of the kernel.
namespace kernels {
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
}  // namespace kernels

constexpr int kReach = 2;  // the farthest any kernel passes an error, across or down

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
static_assert(IsForwardKernel<kernels::FloydSteinberg>(16));
static_assert(IsForwardKernel<kernels::JarvisJudiceNinke>(48));
static_assert(IsForwardKernel<kernels::Stucki>(42));
static_assert(IsForwardKernel<kernels::Atkinson>(6));
static_assert(IsForwardKernel<kernels::Burkes>(32));
static_assert(IsForwardKernel<kernels::Sierra>(32));
static_assert(IsForwardKernel<kernels::SierraLite>(4));

// The weight of the share to the pixel dx on in the same row (0 if none).
template <typename K>
constexpr int SameRowWeight(int dx) {
  for (const Tap& tap : K::kTaps) {
    if (tap.dy == 0 && tap.dx == dx) return tap.weight;
  }
  return 0;
}

}  // namespace tramelle::detail
