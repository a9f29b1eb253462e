// The scaled draws of scaled_draws.h with AVX-512 (F, BW, VL): sixty-four
// draws at a time. The file is compiled for the baseline processor and only
// its own loops are marked for AVX-512, so that no inline function of a
// header it shares comes out in AVX-512 for the whole program.
#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "dither/internal/random_jump.h"
#include "dither/internal/scaled_draws.h"

namespace tramelle::detail {
namespace {

#define TRAMELLE_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl")))

// Shifts and narrowing stores take the zero-masked forms with every lane
// set: the plain ones start from an undefined register, which the compiler
// warns about.
constexpr __mmask16 kAllLanes = 0xFFFF;

// The maps of 1..64 steps, multipliers and increments apart so that they
// load as registers.
struct StepsAhead {
  alignas(64) std::array<std::uint32_t, 64> multipliers;
  alignas(64) std::array<std::uint32_t, 64> increments;
};
constexpr StepsAhead kStepsAhead = [] {
  StepsAhead steps{};
  for (std::size_t i = 0; i < 64; ++i) {
    steps.multipliers[i] = RandomSteps(i + 1).multiplier;
    steps.increments[i] = RandomSteps(i + 1).increment;
  }
  return steps;
}();

// b + ((r * s) >> 15) of the draws r = (state >> 16) & 0x7FFF, as the high
// half of the 16-bit product 2r * s (2r < 2^16, s < 2^9).
TRAMELLE_AVX512 inline __m512i ScaleStates(__m512i states, __m512i span, __m512i low) {
  const __m512i twice_r =
      _mm512_and_si512(_mm512_maskz_srli_epi32(kAllLanes, states, 15), _mm512_set1_epi32(0xFFFE));
  return _mm512_add_epi32(_mm512_mulhi_epu16(twice_r, span), low);
}

// Sixty-four lanes in four registers, lane i of register m at starts[16m + i],
// each moving by `advance` from one block of 64 bytes to the next: register
// m's draws go to bytes 16m..16m+15 of the block. The four registers step
// independently, so that their multiplications overlap.
TRAMELLE_AVX512 void EmitLaneBlocks(const std::uint32_t* starts, AffineStep advance,
                                    DrawScale scale, std::uint8_t* out, std::size_t n) {
  __m512i lanes[4];
  for (int m = 0; m < 4; ++m) lanes[m] = _mm512_loadu_si512(starts + 16 * m);
  const __m512i multiplier = _mm512_set1_epi32(static_cast<int>(advance.multiplier));
  const __m512i increment = _mm512_set1_epi32(static_cast<int>(advance.increment));
  const __m512i span = _mm512_set1_epi32(scale.span);
  const __m512i low = _mm512_set1_epi32(scale.low);
  std::size_t x = 0;
  for (; x + 64 <= n; x += 64) {
    for (int m = 0; m < 4; ++m) {
      _mm512_mask_cvtepi32_storeu_epi8(out + x + 16 * m, kAllLanes,
                                       ScaleStates(lanes[m], span, low));
      lanes[m] = _mm512_add_epi32(_mm512_mullo_epi32(lanes[m], multiplier), increment);
    }
  }
  for (int m = 0; x < n; ++m, x += 16) {
    const std::size_t left = n - x;
    const auto tail = left >= 16 ? kAllLanes : static_cast<__mmask16>((1u << left) - 1);
    _mm512_mask_cvtepi32_storeu_epi8(out + x, tail, ScaleStates(lanes[m], span, low));
  }
}

// Lane i of register m starts i + 16m + 1 steps on.
TRAMELLE_AVX512 void ScaledDrawsAvx512(std::uint32_t state, DrawScale scale, std::uint8_t* out,
                                       std::size_t n) {
  alignas(64) std::uint32_t starts[64];
  const __m512i from = _mm512_set1_epi32(static_cast<int>(state));
  for (int m = 0; m < 4; ++m) {
    const __m512i multipliers = _mm512_load_si512(kStepsAhead.multipliers.data() + 16 * m);
    const __m512i increments = _mm512_load_si512(kStepsAhead.increments.data() + 16 * m);
    _mm512_store_si512(starts + 16 * m,
                       _mm512_add_epi32(_mm512_mullo_epi32(from, multipliers), increments));
  }
  EmitLaneBlocks(starts, RandomSteps(64), scale, out, n);
}

// Lane i of register m: run i mod 4, its draw 4m + i / 4 of a block of 16.
TRAMELLE_AVX512 void InterleavedScaledDrawsAvx512(
    const std::array<std::uint32_t, kInterleavedRuns>& row_states, DrawScale scale,
    std::uint8_t* out, std::size_t n) {
  std::uint32_t starts[64];
  for (std::size_t i = 0; i < 64; ++i) {
    starts[i] = kStepsAhead.multipliers[i / 4] * row_states[i % 4] + kStepsAhead.increments[i / 4];
  }
  EmitLaneBlocks(starts, RandomSteps(16), scale, out, n);
}

}  // namespace

DrawKernelSet Avx512Draws() { return {ScaledDrawsAvx512, InterleavedScaledDrawsAvx512}; }

}  // namespace tramelle::detail
