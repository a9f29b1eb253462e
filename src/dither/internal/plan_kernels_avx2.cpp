// Compiled with -mavx2; run only where the processor has it.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "dither/internal/plan_kernels.h"

namespace tramelle::detail {
namespace {

#define TRAMELLE_AVX2 __attribute__((target("avx2")))

// CellLevel of each lane's low byte.
TRAMELLE_AVX2 inline __m256i CellLevels(__m256i v) {
  const __m256i n =
      _mm256_add_epi32(_mm256_sub_epi32(_mm256_slli_epi32(v, 6), v), _mm256_set1_epi32(127));
  return _mm256_srli_epi32(
      _mm256_add_epi32(_mm256_add_epi32(n, _mm256_srli_epi32(n, 8)), _mm256_set1_epi32(1)), 8);
}

// CellBits of each lane's cell level.
template <int kChannel>
TRAMELLE_AVX2 inline __m256i CellBits(__m256i q) {
  const __m256i low = _mm256_set1_epi32(3);
  return _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(q, low), 2 * kChannel),
                         _mm256_slli_epi32(_mm256_andnot_si256(low, q), 4 + 4 * kChannel));
}

// Finishes a row on the portable loop from pixel `done` on.
std::size_t FinishRow(const PlanLookup& lookup, const ColourWord* in, const std::uint8_t* slots,
                      ColourWord* out, std::size_t n, std::size_t done, std::uint32_t* unready,
                      std::size_t missing) {
  const std::size_t more = DecidePlanRowPortable(lookup, in + done, slots + done, out + done,
                                                 n - done, unready + missing);
  for (std::size_t k = 0; k < more; ++k) unready[missing + k] += static_cast<std::uint32_t>(done);
  return missing + more;
}

// Sixteen words of a table in two registers, each lane's word by the low
// four bits of its index.
TRAMELLE_AVX2 inline __m256i Permute16(__m256i low, __m256i high, __m256i index) {
  return _mm256_castps_si256(
      _mm256_blendv_ps(_mm256_castsi256_ps(_mm256_permutevar8x32_epi32(low, index)),
                       _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(high, index)),
                       _mm256_castsi256_ps(_mm256_slli_epi32(index, 28))));
}

// Eight pixels a step: the cells formed in lanes, the plans' slots gathered,
// and the written colours permuted from two registers (palettes of up to 16
// entries, which tell a devised plan by its slots' mark and find an entry's
// own colour by its bucket) or, after the ready bits, gathered.
template <bool kSmallPalette>
TRAMELLE_AVX2 std::size_t DecidePlanRowAvx2(const PlanLookup& lookup, const ColourWord* in,
                                            const std::uint8_t* slots, ColourWord* out,
                                            std::size_t n, std::uint32_t* unready) {
  const __m256i low_byte = _mm256_set1_epi32(0xFF);
  const __m256i low_bits = _mm256_set1_epi32(31);
  const __m256i one = _mm256_set1_epi32(1);
  const auto* ready = reinterpret_cast<const int*>(lookup.ready);
  const __m256i devised_bit = _mm256_set1_epi32(kPlanDevisedBit);
  const __m256i entry_bits = _mm256_set1_epi32(
      lookup.entries <= kMarkedEntries ? static_cast<std::uint8_t>(~kPlanDevisedBit) : 0xFF);
  const auto* plans = reinterpret_cast<const int*>(lookup.plans);
  const auto* written = reinterpret_cast<const int*>(lookup.written);
  const auto load = [](const void* p) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
  };
  const __m256i written_low = load(written);
  const __m256i written_high = load(written + 8);
  const __m256i shown_low = load(lookup.shown);
  const __m256i shown_high = load(lookup.shown + 8);
  const bool bucketed = lookup.own_multiplier != 0;
  const __m256i multiplier = _mm256_set1_epi32(static_cast<int>(lookup.own_multiplier));
  const __m256i own[4] = {load(lookup.own_entry), load(lookup.own_entry + 8),
                          load(lookup.own_entry + 16), load(lookup.own_entry + 24)};
  std::size_t missing = 0;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    const __m256i r = CellLevels(_mm256_and_si256(c, low_byte));
    const __m256i g = CellLevels(_mm256_and_si256(_mm256_srli_epi32(c, 8), low_byte));
    const __m256i b = CellLevels(_mm256_and_si256(_mm256_srli_epi32(c, 16), low_byte));
    const __m256i cell =
        _mm256_or_si256(CellBits<0>(r), _mm256_or_si256(CellBits<1>(g), CellBits<2>(b)));
    const __m256i slot =
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(slots + i)));
    const __m256i at = _mm256_add_epi32(_mm256_slli_epi32(cell, 6), slot);
    __m256i colour;
    __m256i left_out;
    if constexpr (kSmallPalette) {
      // The slot's mark tells a devised plan; the permutes read its low bits.
      const __m256i held = _mm256_i32gather_epi32(plans, at, 1);
      left_out = _mm256_cmpeq_epi32(_mm256_and_si256(held, devised_bit), _mm256_setzero_si256());
      colour = Permute16(written_low, written_high, held);
      // An entry's own colour takes that entry, the first of equal ones;
      // only a pixel of a cell that holds an entry's colour, or whose plan
      // is not there, can be one.
      const __m256i may =
          _mm256_or_si256(_mm256_and_si256(held, _mm256_set1_epi32(kPlanHoldsEntryBit)), left_out);
      const bool may_own = _mm256_testz_si256(may, may) == 0;
      if (may_own && bucketed) {
        const __m256i bucket =
            _mm256_srli_epi32(_mm256_mullo_epi32(c, multiplier), 32 - kOwnBucketBits);
        const __m256i entry = _mm256_castps_si256(
            _mm256_blendv_ps(_mm256_castsi256_ps(Permute16(own[0], own[1], bucket)),
                             _mm256_castsi256_ps(Permute16(own[2], own[3], bucket)),
                             _mm256_castsi256_ps(_mm256_slli_epi32(bucket, 27))));
        const __m256i is_own = _mm256_cmpeq_epi32(c, Permute16(shown_low, shown_high, entry));
        colour = _mm256_blendv_epi8(colour, Permute16(written_low, written_high, entry), is_own);
        left_out = _mm256_andnot_si256(is_own, left_out);
      } else if (may_own) {
        for (int k = lookup.entries - 1; k >= 0; --k) {
          const __m256i is_own =
              _mm256_cmpeq_epi32(c, _mm256_set1_epi32(static_cast<int>(lookup.shown[k])));
          colour = _mm256_blendv_epi8(
              colour, _mm256_set1_epi32(static_cast<int>(lookup.written[k])), is_own);
          left_out = _mm256_andnot_si256(is_own, left_out);
        }
      }
    } else {
      // The ready bits first: the slots of the lanes found ready are read
      // after them (the gather waits for its mask), so they are the plans'.
      const __m256i word = _mm256_i32gather_epi32(ready, _mm256_srli_epi32(cell, 5), 4);
      const __m256i bit =
          _mm256_and_si256(_mm256_srlv_epi32(word, _mm256_and_si256(cell, low_bits)), one);
      const __m256i found = _mm256_cmpeq_epi32(bit, one);
      left_out = _mm256_cmpeq_epi32(bit, _mm256_setzero_si256());
      const __m256i held = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), plans, at, found, 1);
      const __m256i entry = _mm256_and_si256(held, entry_bits);
      colour = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), written, entry, found, 4);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), colour);
    auto absent = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(left_out)));
    while (absent != 0) {
      unready[missing++] =
          static_cast<std::uint32_t>(i) + static_cast<unsigned>(__builtin_ctz(absent));
      absent &= absent - 1;
    }
  }
  return FinishRow(lookup, in, slots, out, n, i, unready, missing);
}

TRAMELLE_AVX2 std::size_t DecidePlanRowAvx2Any(const PlanLookup& lookup, const ColourWord* in,
                                               const std::uint8_t* slots, ColourWord* out,
                                               std::size_t n, std::uint32_t* unready) {
  return lookup.entries <= 16 ? DecidePlanRowAvx2<true>(lookup, in, slots, out, n, unready)
                              : DecidePlanRowAvx2<false>(lookup, in, slots, out, n, unready);
}

}  // namespace

const PlanKernelSet& Avx2PlanKernels() {
  static constexpr PlanKernelSet kSet{DecidePlanRowAvx2Any};
  return kSet;
}

}  // namespace tramelle::detail
