// Compiled with AVX-512 F, BW and VL; run only where the processor has them.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "dither/internal/plan_kernels.h"

namespace tramelle::detail {
namespace {

#define TRAMELLE_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl")))

// Every lane: the masked forms throughout, since GCC 12's plain
// forms warn of an unset register once inlined.
constexpr __mmask16 kAll = 0xFFFF;

// CellLevel of each lane's low byte.
TRAMELLE_AVX512 inline __m512i CellLevels(__m512i v) {
  const __m512i n = _mm512_add_epi32(_mm512_sub_epi32(_mm512_maskz_slli_epi32(kAll, v, 6), v),
                                     _mm512_set1_epi32(127));
  return _mm512_maskz_srli_epi32(
      kAll,
      _mm512_add_epi32(_mm512_add_epi32(n, _mm512_maskz_srli_epi32(kAll, n, 8)),
                       _mm512_set1_epi32(1)),
      8);
}

// CellBits of each lane's cell level.
template <int kChannel>
TRAMELLE_AVX512 inline __m512i CellBits(__m512i q) {
  const __m512i low = _mm512_set1_epi32(3);
  const __m512i high = _mm512_set1_epi32(~3);
  return _mm512_or_si512(
      _mm512_maskz_slli_epi32(kAll, _mm512_and_si512(q, low), 2 * kChannel),
      _mm512_maskz_slli_epi32(kAll, _mm512_and_si512(q, high), 4 + 4 * kChannel));
}

// Sixteen pixels a step, as the AVX2 loop; a palette of up to 16 entries
// has its written colours in one register and tells a devised plan by its
// slots' mark.
template <bool kSmallPalette>
TRAMELLE_AVX512 std::size_t DecidePlanRowAvx512(const PlanLookup& lookup, const ColourWord* in,
                                                const std::uint8_t* slots, ColourWord* out,
                                                std::size_t n, std::uint32_t* unready) {
  const __m512i low_byte = _mm512_set1_epi32(0xFF);
  const __m512i low_bits = _mm512_set1_epi32(31);
  const __m512i one = _mm512_set1_epi32(1);
  const void* ready = lookup.ready;
  const void* plans = lookup.plans;
  const void* written = lookup.written;
  const __m512i written_colours = _mm512_loadu_si512(written);
  std::size_t missing = 0;
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m512i c = _mm512_loadu_si512(in + i);
    const __m512i r = CellLevels(_mm512_and_si512(c, low_byte));
    const __m512i g = CellLevels(_mm512_and_si512(_mm512_maskz_srli_epi32(kAll, c, 8), low_byte));
    const __m512i b = CellLevels(_mm512_and_si512(_mm512_maskz_srli_epi32(kAll, c, 16), low_byte));
    const __m512i cell =
        _mm512_or_si512(CellBits<0>(r), _mm512_or_si512(CellBits<1>(g), CellBits<2>(b)));
    const __m512i slot = _mm512_maskz_cvtepu8_epi32(
        kAll, _mm_loadu_si128(reinterpret_cast<const __m128i*>(slots + i)));
    const __m512i at = _mm512_add_epi32(_mm512_maskz_slli_epi32(kAll, cell, 6), slot);
    const __m512i held = _mm512_and_si512(
        _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), kAll, at, plans, 1), low_byte);
    __m512i entry;
    __mmask16 absent;
    if constexpr (kSmallPalette) {
      // The slot's mark tells a devised plan; the permute reads its low bits.
      entry = held;
      absent = _mm512_testn_epi32_mask(held, _mm512_set1_epi32(kPlanDevisedBit));
    } else {
      const __m512i word = _mm512_mask_i32gather_epi32(
          _mm512_setzero_si512(), kAll, _mm512_maskz_srli_epi32(kAll, cell, 5), ready, 4);
      const __m512i bit = _mm512_and_si512(
          _mm512_maskz_srlv_epi32(kAll, word, _mm512_and_si512(cell, low_bits)), one);
      absent = _mm512_cmpeq_epi32_mask(bit, _mm512_setzero_si512());
      entry = lookup.entries <= kMarkedEntries
                  ? _mm512_and_si512(held, _mm512_set1_epi32(~kPlanDevisedBit & 0xFF))
                  : held;
    }
    __m512i colour;
    if constexpr (kSmallPalette) {
      colour = _mm512_maskz_permutexvar_epi32(kAll, entry, written_colours);
    } else {
      colour = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), kAll, entry, written, 4);
    }
    if constexpr (kSmallPalette) {
      // An entry's own colour takes that entry, the first of equal ones.
      for (int k = lookup.entries - 1; k >= 0; --k) {
        const __mmask16 own =
            _mm512_cmpeq_epi32_mask(c, _mm512_set1_epi32(static_cast<int>(lookup.shown[k])));
        colour = _mm512_mask_mov_epi32(colour, own,
                                       _mm512_set1_epi32(static_cast<int>(lookup.written[k])));
        absent = static_cast<__mmask16>(absent & ~own);
      }
    }
    _mm512_storeu_si512(out + i, colour);
    for (unsigned left = absent; left != 0; left &= left - 1) {
      unready[missing++] =
          static_cast<std::uint32_t>(i) + static_cast<unsigned>(__builtin_ctz(left));
    }
  }
  const std::size_t more =
      DecidePlanRowPortable(lookup, in + i, slots + i, out + i, n - i, unready + missing);
  for (std::size_t k = 0; k < more; ++k) unready[missing + k] += static_cast<std::uint32_t>(i);
  return missing + more;
}

TRAMELLE_AVX512 std::size_t DecidePlanRowAvx512Any(const PlanLookup& lookup, const ColourWord* in,
                                                   const std::uint8_t* slots, ColourWord* out,
                                                   std::size_t n, std::uint32_t* unready) {
  return lookup.entries <= 16 ? DecidePlanRowAvx512<true>(lookup, in, slots, out, n, unready)
                              : DecidePlanRowAvx512<false>(lookup, in, slots, out, n, unready);
}

}  // namespace

const PlanKernelSet& Avx512PlanKernels() {
  static constexpr PlanKernelSet kSet{DecidePlanRowAvx512Any};
  return kSet;
}

}  // namespace tramelle::detail
