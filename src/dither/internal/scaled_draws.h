// Runs of draws of the random source, each scaled into a small range of
// bytes, produced many at a time while every draw keeps its place in the
// sequence (random_jump.h).
//
// A draw r (0..32767) scaled by s from a low end b is
//   b + (r * s) / 32768,
// which is trunc(r / 32768.0 * s + b) exactly, since r * s / 32768 is exact in
// double precision: the white-noise thresholds (s = 235, b = 10) and the
// choice among s candidates (b = 0).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "dither/internal/instruction_set.h"

namespace tramelle::detail {

struct DrawScale {
  int span;  // s, 1..256 - low
  int low;   // b, 0..255

  constexpr bool FitsInAByte() const { return span >= 1 && low >= 0 && low + span <= 256; }
};

constexpr int ScaleDraw(int r, DrawScale scale) { return scale.low + ((r * scale.span) >> 15); }

// Four runs interleaved, for engines that visit rows side by side.
inline constexpr std::size_t kInterleavedRuns = 4;

// out[i] = the i-th draw after `state` (counted from 0), scaled, for the whole
// of `out`; with the AVX-512 set 64 draws at a time.
void ScaledDraws(std::uint32_t state, DrawScale scale, std::span<std::uint8_t> out,
                 InstructionSet set = ChosenInstructionSet());

// out[4i + k] = the i-th draw after row_states[k], scaled, for every i that
// fits.
void InterleavedScaledDraws(const std::array<std::uint32_t, kInterleavedRuns>& row_states,
                            DrawScale scale, std::span<std::uint8_t> out,
                            InstructionSet set = ChosenInstructionSet());

// One instruction set's loops behind the two, over n bytes.
struct DrawKernelSet {
  void (*scaled_draws)(std::uint32_t state, DrawScale scale, std::uint8_t* out, std::size_t n);
  void (*interleaved_scaled_draws)(const std::array<std::uint32_t, kInterleavedRuns>& row_states,
                                   DrawScale scale, std::uint8_t* out, std::size_t n);
};

DrawKernelSet PortableDraws();
#if defined(__x86_64__) || defined(__i386__)
DrawKernelSet Avx512Draws();  // scaled_draws_avx512.cpp
#endif

}  // namespace tramelle::detail
