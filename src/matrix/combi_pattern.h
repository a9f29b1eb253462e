// The supercell pattern of 20 threshold levels: the base ranks of every
// pixel and the thresholds of the levels. The engine renders with it and the
// supercell view prints it.
#pragma once

#include <array>
#include <cstddef>

namespace tramelle {

// The offset runs over a period of 5; each row starts it 5 - 3 = 2 further on
// and the 20 levels are spread over the thresholds with the divisor 4 * 5 + 1.
inline constexpr int kCombiOffsetPeriod = 5;
inline constexpr int kCombiRowStep = kCombiOffsetPeriod - 3;
inline constexpr int kCombiLevelCount = 4 * kCombiOffsetPeriod;
inline constexpr int kCombiThresholdDivisor = kCombiLevelCount + 1;

// Base ranks, [row][column]; each of 0..3 occurs five times.
inline constexpr std::array<std::array<int, 4>, 5> kCombiScreenTable = {{
    {1, 1, 3, 2},
    {1, 0, 2, 2},
    {0, 0, 0, 2},
    {2, 0, 3, 1},
    {1, 3, 3, 3},
}};

// The base rank 0..3 of pixel (x, y), both non-negative. The 20 columns of a
// period fall into five blocks of four; block b reads the table 2 * b mod 5
// rows further down than block 0.
constexpr int CombiScreenIndex(int x, int y) {
  int a = x % 20;
  int row_offset = 0;
  if (a >= 16) {
    row_offset = 3;
    a -= 16;
  } else if (a >= 12) {
    row_offset = 1;
    a -= 12;
  } else if (a >= 8) {
    row_offset = 4;
    a -= 8;
  } else if (a >= 4) {
    row_offset = 2;
    a -= 4;
  }
  return kCombiScreenTable[static_cast<std::size_t>((y + row_offset) % 5)]
                          [static_cast<std::size_t>(a)];
}

// The threshold of level k (0..19).
constexpr int CombiLevelThreshold(int k) { return (k + 1) * 255 / kCombiThresholdDivisor; }

}  // namespace tramelle
