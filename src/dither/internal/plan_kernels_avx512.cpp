// Compiled with AVX-512 F, BW, VL and VBMI; run only where the processor has
// them.
#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "dither/internal/plan_kernels.h"

namespace tramelle::detail {
namespace {

#define TRAMELLE_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))

// Every lane: the masked forms throughout, since GCC 12's plain
// forms warn of an unset register once inlined.
constexpr __mmask16 kAll = 0xFFFF;

// The two parts of a stored value's cell level that CellBits places apart:
// its low two bits and the rest.
constexpr std::array<std::uint8_t, 256> LevelPart(bool high) {
  std::array<std::uint8_t, 256> part{};
  for (std::uint32_t v = 0; v < 256; ++v) {
    const std::uint32_t q = CellLevel(v);
    part[v] = static_cast<std::uint8_t>(high ? q >> 2 : q & 3u);
  }
  return part;
}
constexpr std::array<std::uint8_t, 256> kLevelLow = LevelPart(false);
constexpr std::array<std::uint8_t, 256> kLevelHigh = LevelPart(true);

// A byte table of 256 entries in four registers, looked up with the byte
// permutes: 128 entries a pair, the pair chosen by the value's top bit.
struct ByteTable {
  __m512i part[4];
};

TRAMELLE_AVX512 inline ByteTable LoadTable(const std::array<std::uint8_t, 256>& table) {
  ByteTable t;
  for (int k = 0; k < 4; ++k) t.part[k] = _mm512_loadu_si512(table.data() + 64 * k);
  return t;
}

TRAMELLE_AVX512 inline __m512i LookUp(const ByteTable& t, __m512i bytes, __mmask64 top) {
  return _mm512_mask_blend_epi8(top, _mm512_permutex2var_epi8(t.part[0], bytes, t.part[1]),
                                _mm512_permutex2var_epi8(t.part[2], bytes, t.part[3]));
}

// The cell of each lane's colour (CellBits of the three cell levels): the
// levels' parts by table, then placed and summed by multiply-adds,
// r_low + 4 g_low + 16 b_low + 64 (r_high + 16 g_high) + 16384 b_high.
TRAMELLE_AVX512 inline __m512i CellsOf(__m512i c, const ByteTable& low, const ByteTable& high) {
  const __mmask64 top = _mm512_movepi8_mask(c);
  const __m512i low_parts = LookUp(low, c, top);
  const __m512i high_parts = LookUp(high, c, top);
  const __m512i low_sums =
      _mm512_madd_epi16(_mm512_maddubs_epi16(low_parts, _mm512_set1_epi32(0x00100401)),
                        _mm512_set1_epi32(0x00010001));
  const __m512i high_sums =
      _mm512_madd_epi16(_mm512_maddubs_epi16(high_parts, _mm512_set1_epi32(0x00011001)),
                        _mm512_set1_epi32(0x40000040));
  return _mm512_add_epi32(low_sums, high_sums);
}

// Sixteen pixels a step: the cells by table, the ready bits and the plans'
// slots gathered, the written colours permuted from one register (palettes
// of up to 16 entries, which tell a devised plan by its slots' mark and
// find an entry's own colour by its bucket) or gathered.
template <bool kSmallPalette>
TRAMELLE_AVX512 std::size_t DecidePlanRowAvx512(const PlanLookup& lookup, const ColourWord* in,
                                                const std::uint8_t* slots, ColourWord* out,
                                                std::size_t n, std::uint32_t* unready) {
  const __m512i low_bits = _mm512_set1_epi32(31);
  const __m512i one = _mm512_set1_epi32(1);
  const ByteTable level_low = LoadTable(kLevelLow);
  const ByteTable level_high = LoadTable(kLevelHigh);
  const void* ready = lookup.ready;
  const void* plans = lookup.plans;
  const void* written = lookup.written;
  const __m512i written_colours = _mm512_loadu_si512(written);
  const __m512i shown_colours = _mm512_loadu_si512(lookup.shown);
  const bool bucketed = lookup.own_multiplier != 0;
  const __m512i multiplier = _mm512_set1_epi32(static_cast<int>(lookup.own_multiplier));
  const __m512i own_low = _mm512_loadu_si512(lookup.own_entry);
  const __m512i own_high = _mm512_loadu_si512(lookup.own_entry + 16);
  const __m512i entry_bits =
      _mm512_set1_epi32(lookup.entries <= kMarkedEntries ? ~kPlanDevisedBit & 0xFF : 0xFF);
  std::size_t missing = 0;
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m512i c = _mm512_loadu_si512(in + i);
    const __m512i cell = CellsOf(c, level_low, level_high);
    const __m512i slot = _mm512_maskz_cvtepu8_epi32(
        kAll, _mm_loadu_si128(reinterpret_cast<const __m128i*>(slots + i)));
    const __m512i at = _mm512_add_epi32(_mm512_maskz_slli_epi32(kAll, cell, 6), slot);
    __m512i colour;
    __mmask16 absent;
    if constexpr (kSmallPalette) {
      // The slot's mark tells a devised plan; the permute reads its low bits.
      const __m512i held = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), kAll, at, plans, 1);
      absent = _mm512_testn_epi32_mask(held, _mm512_set1_epi32(kPlanDevisedBit));
      colour = _mm512_maskz_permutexvar_epi32(kAll, held, written_colours);
      // An entry's own colour takes that entry, the first of equal ones;
      // only a pixel of a cell that holds an entry's colour, or whose plan
      // is not there, can be one.
      const __mmask16 may_own = static_cast<__mmask16>(
          absent | _mm512_test_epi32_mask(held, _mm512_set1_epi32(kPlanHoldsEntryBit)));
      if (may_own != 0 && bucketed) {
        const __m512i bucket =
            _mm512_maskz_srli_epi32(kAll, _mm512_mullo_epi32(c, multiplier), 32 - kOwnBucketBits);
        const __m512i entry = _mm512_permutex2var_epi32(own_low, bucket, own_high);
        const __mmask16 own =
            _mm512_cmpeq_epi32_mask(c, _mm512_maskz_permutexvar_epi32(kAll, entry, shown_colours));
        colour = _mm512_mask_permutexvar_epi32(colour, own, entry, written_colours);
        absent = static_cast<__mmask16>(absent & ~own);
      } else if (may_own != 0) {
        for (int k = lookup.entries - 1; k >= 0; --k) {
          const __mmask16 own =
              _mm512_cmpeq_epi32_mask(c, _mm512_set1_epi32(static_cast<int>(lookup.shown[k])));
          colour = _mm512_mask_mov_epi32(colour, own,
                                         _mm512_set1_epi32(static_cast<int>(lookup.written[k])));
          absent = static_cast<__mmask16>(absent & ~own);
        }
      }
    } else {
      // The ready bits first: the slots of the lanes found ready are read
      // after them (the gather waits for its mask), so they are the plans'.
      const __m512i word = _mm512_mask_i32gather_epi32(
          _mm512_setzero_si512(), kAll, _mm512_maskz_srli_epi32(kAll, cell, 5), ready, 4);
      const __mmask16 found = _mm512_test_epi32_mask(
          _mm512_maskz_srlv_epi32(kAll, word, _mm512_and_si512(cell, low_bits)), one);
      absent = static_cast<__mmask16>(~found);
      const __m512i held = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), found, at, plans, 1);
      const __m512i entry = _mm512_and_si512(held, entry_bits);
      colour = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), found, entry, written, 4);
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
