// Compiled with -mavx512f -mavx512bw -mavx512vl -mavx512vbmi; run only where
// the processor has them.
#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "dither/internal/row_kernels.h"
#include "dither/internal/row_kernels_x86.h"

namespace tramelle::detail {
namespace {

using Channel = RowDecider::Channel;

#define TRAMELLE_AVX512_VBMI __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))

// A run's tables in registers: each group's 256 offsets (and, when the row
// comes as thresholds, its 256 cuts, and in linear light its 256 positions)
// as four 64-byte quarters, and bias and step in colour-word layout, 0 in
// byte 3.
template <int kGroups, bool kCuts, bool kLinear>
struct Avx512Tables {
  TRAMELLE_AVX512_VBMI explicit Avx512Tables(const RowDecider& decider) {
    const auto& channels = decider.channels();
    for (int g = 0; g < kGroups; ++g) {
      const Channel& channel = channels[static_cast<std::size_t>(decider.group_channel(g))];
      for (int q = 0; q < 4; ++q) {
        offset[g][q] = _mm512_loadu_si512(channel.offset.data() + 64 * q);
        if constexpr (kCuts) cut[g][q] = _mm512_loadu_si512(channel.cut.data() + 64 * q);
        if constexpr (kLinear) {
          position[g][q] = _mm512_loadu_si512(channel.position.data() + 64 * q);
        }
      }
      bytes[g] = decider.group_bytes(g);
    }
    bias = _mm512_set1_epi32(
        static_cast<int>(PackColour(channels[0].bias, channels[1].bias, channels[2].bias)));
    step = _mm512_set1_epi32(
        static_cast<int>(PackColour(channels[0].step, channels[1].step, channels[2].step)));
  }

  __m512i offset[kGroups][4];
  __m512i cut[kCuts ? kGroups : 1][4];
  __m512i position[kLinear ? kGroups : 1][4];
  __mmask64 bytes[kGroups];
  __m512i bias;
  __m512i step;
};

// Every byte of `index` replaced by its entry in its group's 256-byte table;
// byte 3 of every word, which belongs to no group, gets group 0's, which
// nothing reads. A permute reads 128 entries (index bits 0-6), so each table
// takes two, one for bytes below 128 and one from 128, and the sign bit picks
// between them. The two permutes of a table and the tables of the groups do
// not wait for one another; blends join them.
template <int kGroups>
TRAMELLE_AVX512_VBMI inline __m512i LookUp(const __m512i (&table)[kGroups][4],
                                           const __mmask64 (&bytes)[kGroups], __m512i index) {
  const __mmask64 high = _mm512_movepi8_mask(index);  // bytes 128..255
  __m512i result =
      _mm512_mask_blend_epi8(high, _mm512_permutex2var_epi8(table[0][0], index, table[0][1]),
                             _mm512_permutex2var_epi8(table[0][2], index, table[0][3]));
  for (int g = 1; g < kGroups; ++g) {
    const __m512i group =
        _mm512_mask_blend_epi8(high, _mm512_permutex2var_epi8(table[g][0], index, table[g][1]),
                               _mm512_permutex2var_epi8(table[g][2], index, table[g][3]));
    result = _mm512_mask_blend_epi8(bytes[g], result, group);
  }
  return result;
}

// Bytes 0-2 of every colour word: red, green, blue.
constexpr __mmask64 kColourBytes = 0x7777777777777777ull;

// Sixteen pixels decided against their sixteen cut words. Byte 3 comes out
// 0: it is cleared by the subtraction, and bias and step are 0 there.
template <int kGroups, bool kCuts, bool kLinear>
TRAMELLE_AVX512_VBMI inline __m512i DecideWords(__m512i pixels, __m512i cuts,
                                                const Avx512Tables<kGroups, kCuts, kLinear>& t) {
  const __m512i offset = LookUp<kGroups>(t.offset, t.bytes, pixels);
  const __m512i lower =
      _mm512_add_epi8(_mm512_maskz_sub_epi8(kColourBytes, pixels, offset), t.bias);
  __m512i position = offset;
  if constexpr (kLinear) position = LookUp<kGroups>(t.position, t.bytes, pixels);
  const __mmask64 upper = _mm512_cmpge_epu8_mask(position, cuts);
  return _mm512_mask_add_epi8(lower, upper, lower, t.step);
}

// The registers that turn sixteen colour words into their grey words.
struct Avx512Grey {
  TRAMELLE_AVX512_VBMI explicit Avx512Grey(RowInput input) {
    const GreyFormula formula(input);
    weights = _mm512_set1_epi32(static_cast<int>(formula.weights));
    multiplier = _mm512_set1_epi32(static_cast<int>(formula.multiplier));
    // Byte 0 of every word into bytes 0-2, byte 3 cleared (the shuffle picks
    // within each 16 bytes). The zero-masked broadcast: the plain one starts
    // from an undefined register.
    spread = _mm512_maskz_broadcast_i32x4(
        0xFFFF, _mm_setr_epi8(0, 0, 0, -1, 4, 4, 4, -1, 8, 8, 8, -1, 12, 12, 12, -1));
  }
  __m512i weights;
  __m512i multiplier;
  __m512i spread;
};

// Sixteen colour words to their grey words (g, g, g, 0).
TRAMELLE_AVX512_VBMI inline __m512i GreyWords(__m512i pixels, const Avx512Grey& grey) {
  // maddubs pairs red with green and blue with byte 3 (weight 0); madd adds
  // the pairs into one weighted sum per word, below 2^16.
  const __m512i pairs = _mm512_maddubs_epi16(pixels, grey.weights);
  const __m512i sums = _mm512_madd_epi16(pairs, _mm512_set1_epi16(1));
  return _mm512_shuffle_epi8(_mm512_mulhi_epu16(sums, grey.multiplier), grey.spread);
}

template <bool kGrey>
TRAMELLE_AVX512_VBMI inline __m512i InputWords(__m512i pixels, const Avx512Grey& grey) {
  if constexpr (kGrey) return GreyWords(pixels, grey);
  return pixels;
}

// Sixteen cut words are read from k on, which the cycle's tail allows for
// any k before the period; k then moves on by 16, at most once past the
// period (which is 16 or more).
template <int kGroups, bool kGrey, bool kLinear>
TRAMELLE_AVX512_VBMI void DecideByCutsAvx512(const RowDecider& decider, const ColourWord* in,
                                             CutCycle cycle, ColourWord* out, std::size_t n,
                                             RowInput input) {
  const Avx512Tables<kGroups, false, kLinear> t(decider);
  const Avx512Grey grey(input);
  std::size_t k = cycle.k;
  std::size_t x = 0;
  for (; x + 16 <= n; x += 16) {
    const __m512i pixels = InputWords<kGrey>(_mm512_loadu_si512(in + x), grey);
    const __m512i cuts = _mm512_loadu_si512(cycle.words + k);
    _mm512_storeu_si512(out + x, DecideWords(pixels, cuts, t));
    k += 16;
    if (k >= cycle.period) k -= cycle.period;
  }
  if (x == n) return;
  const auto lanes = static_cast<__mmask16>((1u << (n - x)) - 1);
  const __m512i pixels = InputWords<kGrey>(_mm512_maskz_loadu_epi32(lanes, in + x), grey);
  const __m512i cuts = _mm512_maskz_loadu_epi32(lanes, cycle.words + k);
  _mm512_mask_storeu_epi32(out + x, lanes, DecideWords(pixels, cuts, t));
}

// Byte i of the low 16 into bytes 0-3 of word i; the copy in byte 3 is
// never read.
TRAMELLE_AVX512_VBMI inline __m512i SpreadThresholds(__m128i thresholds) {
  const __m512i spread =
      _mm512_set_epi32(0x0F0F0F0F, 0x0E0E0E0E, 0x0D0D0D0D, 0x0C0C0C0C, 0x0B0B0B0B, 0x0A0A0A0A,
                       0x09090909, 0x08080808, 0x07070707, 0x06060606, 0x05050505, 0x04040404,
                       0x03030303, 0x02020202, 0x01010101, 0x00000000);
  // The zero-masked forms: the plain ones start from an undefined register,
  // which the compiler warns about.
  return _mm512_maskz_permutexvar_epi8(~__mmask64{0}, spread, _mm512_zextsi128_si512(thresholds));
}

template <int kGroups, bool kLinear>
TRAMELLE_AVX512_VBMI void DecideByThresholdsAvx512(const RowDecider& decider, const ColourWord* in,
                                                   const std::uint8_t* thresholds, ColourWord* out,
                                                   std::size_t n) {
  const Avx512Tables<kGroups, true, kLinear> t(decider);
  std::size_t x = 0;
  for (; x + 16 <= n; x += 16) {
    const __m512i pixels = _mm512_loadu_si512(in + x);
    const __m512i spread =
        SpreadThresholds(_mm_loadu_si128(reinterpret_cast<const __m128i*>(thresholds + x)));
    const __m512i cuts = LookUp<kGroups>(t.cut, t.bytes, spread);
    _mm512_storeu_si512(out + x, DecideWords(pixels, cuts, t));
  }
  if (x == n) return;
  const auto lanes = static_cast<__mmask16>((1u << (n - x)) - 1);
  const __m512i pixels = _mm512_maskz_loadu_epi32(lanes, in + x);
  const __m512i spread = SpreadThresholds(_mm_maskz_loadu_epi8(lanes, thresholds + x));
  const __m512i cuts = LookUp<kGroups>(t.cut, t.bytes, spread);
  _mm512_mask_storeu_epi32(out + x, lanes, DecideWords(pixels, cuts, t));
}

TRAMELLE_AVX512_VBMI inline __m512i LookUpCuts(bool in_registers, __m512i low, __m512i high,
                                               const std::uint32_t* cut_words, __m512i positions) {
  if (in_registers) return _mm512_permutex2var_epi32(low, positions, high);
  return _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), ~__mmask16{0}, positions, cut_words,
                                     4);
}

// The zero-masked forms with every lane set: the plain ones start from an
// undefined register, which the compiler warns about.
constexpr __mmask16 kAllWords = 0xFFFF;

// Up to 32 cut words sit in two registers and are picked by one permute;
// more are gathered from memory.
template <int kGroups, bool kLinear>
TRAMELLE_AVX512_VBMI void DecideByCutIndexAvx512(const RowDecider& decider, const ColourWord* in,
                                                 const std::uint16_t* index,
                                                 std::span<const std::uint32_t> cut_words,
                                                 ColourWord* out, std::size_t n) {
  constexpr std::size_t kInRegisters = 32;
  const Avx512Tables<kGroups, false, kLinear> t(decider);
  const bool in_registers = cut_words.size() <= kInRegisters;
  std::uint32_t padded[kInRegisters] = {};
  std::copy_n(cut_words.data(), std::min(cut_words.size(), kInRegisters), padded);
  const __m512i low = _mm512_loadu_si512(padded);
  const __m512i high = _mm512_loadu_si512(padded + 16);
  std::size_t x = 0;
  for (; x + 16 <= n; x += 16) {
    const __m512i pixels = _mm512_loadu_si512(in + x);
    const __m512i positions = _mm512_maskz_cvtepu16_epi32(
        kAllWords, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(index + x)));
    _mm512_storeu_si512(
        out + x,
        DecideWords(pixels, LookUpCuts(in_registers, low, high, cut_words.data(), positions), t));
  }
  if (x == n) return;
  const auto lanes = static_cast<__mmask16>((1u << (n - x)) - 1);
  const __m512i pixels = _mm512_maskz_loadu_epi32(lanes, in + x);
  // Lanes past the end look up position 0, which exists.
  const __m512i positions =
      _mm512_maskz_cvtepu16_epi32(kAllWords, _mm256_maskz_loadu_epi16(lanes, index + x));
  _mm512_mask_storeu_epi32(
      out + x, lanes,
      DecideWords(pixels, LookUpCuts(in_registers, low, high, cut_words.data(), positions), t));
}

using CutsRow = void (*)(const RowDecider&, const ColourWord*, CutCycle, ColourWord*, std::size_t,
                         RowInput);
using ThresholdsRow = void (*)(const RowDecider&, const ColourWord*, const std::uint8_t*,
                               ColourWord*, std::size_t);
// [linear][groups - 1][grey]
constexpr CutsRow kCutsAvx512[2][3][2] = {
    {{DecideByCutsAvx512<1, false, false>, DecideByCutsAvx512<1, true, false>},
     {DecideByCutsAvx512<2, false, false>, DecideByCutsAvx512<2, true, false>},
     {DecideByCutsAvx512<3, false, false>, DecideByCutsAvx512<3, true, false>}},
    {{DecideByCutsAvx512<1, false, true>, DecideByCutsAvx512<1, true, true>},
     {DecideByCutsAvx512<2, false, true>, DecideByCutsAvx512<2, true, true>},
     {DecideByCutsAvx512<3, false, true>, DecideByCutsAvx512<3, true, true>}}};
// [linear][groups - 1]
constexpr ThresholdsRow kThresholdsAvx512[2][3] = {
    {DecideByThresholdsAvx512<1, false>, DecideByThresholdsAvx512<2, false>,
     DecideByThresholdsAvx512<3, false>},
    {DecideByThresholdsAvx512<1, true>, DecideByThresholdsAvx512<2, true>,
     DecideByThresholdsAvx512<3, true>}};

using CutIndexRow = void (*)(const RowDecider&, const ColourWord*, const std::uint16_t*,
                             std::span<const std::uint32_t>, ColourWord*, std::size_t);
constexpr CutIndexRow kCutIndexAvx512[2][3] = {
    {DecideByCutIndexAvx512<1, false>, DecideByCutIndexAvx512<2, false>,
     DecideByCutIndexAvx512<3, false>},
    {DecideByCutIndexAvx512<1, true>, DecideByCutIndexAvx512<2, true>,
     DecideByCutIndexAvx512<3, true>}};

int LinearIndex(const RowDecider& decider) { return decider.light() == Light::kLinear ? 1 : 0; }

void DecideByCutsAvx512Any(const RowDecider& decider, const ColourWord* in, CutCycle cycle,
                           ColourWord* out, std::size_t n, RowInput input) {
  const bool grey = input != RowInput::kColour;
  kCutsAvx512[LinearIndex(decider)][decider.group_count() - 1][grey ? 1 : 0](decider, in, cycle,
                                                                             out, n, input);
}

void DecideByThresholdsAvx512Any(const RowDecider& decider, const ColourWord* in,
                                 const std::uint8_t* thresholds, ColourWord* out, std::size_t n) {
  kThresholdsAvx512[LinearIndex(decider)][decider.group_count() - 1](decider, in, thresholds, out,
                                                                     n);
}

void DecideByCutIndexAvx512Any(const RowDecider& decider, const ColourWord* in,
                               const std::uint16_t* index, std::span<const std::uint32_t> cut_words,
                               ColourWord* out, std::size_t n) {
  kCutIndexAvx512[LinearIndex(decider)][decider.group_count() - 1](decider, in, index, cut_words,
                                                                   out, n);
}

}  // namespace

const RowKernelSet& Avx512RowKernels() {
  static constexpr RowKernelSet kSet{DecideByCutsAvx512Any, DecideByThresholdsAvx512Any,
                                     DecideByCutIndexAvx512Any};
  return kSet;
}

}  // namespace tramelle::detail
