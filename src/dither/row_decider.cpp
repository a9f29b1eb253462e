#include "dither/row_decider.h"

#include <algorithm>
#include <cassert>
#include <cstdint>

#include "surface/grey.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TRAMELLE_ROW_X86 1
#endif

namespace tramelle::detail {
namespace {

using Channel = RowDecider::Channel;

Channel ChannelOf(int level_count) {
  assert(IsValidLevelCount(level_count));
  const ChannelStepsResult steps = ChannelSteps(level_count);
  Channel channel{};
  channel.step = steps.output_step;
  channel.bias = level_count == 2 ? 0 : 128;
  // q = (v / input step) * output step, kept up to date as v counts up
  // instead of divided out for every value.
  int q = 0;
  int next_q_at = steps.input_step;
  for (int v = 0; v < 256; ++v) {
    if (v == next_q_at) {
      q += channel.step;
      next_q_at += steps.input_step;
    }
    const int lower = v > q ? q : q - channel.step;
    const int d = v - lower;
    assert(lower == ChannelBounds(v, steps.input_step, steps.output_step).lower);
    assert(level_count == 2 ? d >= 1 && d <= 255 : d >= -124 && d <= channel.step);
    channel.offset[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(d + channel.bias);
  }
  for (int t = 0; t < 256; ++t) {
    // ceil(T * s / 255)
    const int cut = (t * channel.step + 254) / 255;
    channel.cut[static_cast<std::size_t>(t)] = static_cast<std::uint8_t>(cut + channel.bias);
  }
  return channel;
}

bool SameDecisions(const Channel& a, const Channel& b) {
  return a.offset == b.offset && a.cut == b.cut && a.step == b.step && a.bias == b.bias;
}

std::uint32_t DecideChannel(const Channel& channel, std::uint32_t v, std::uint32_t cut) {
  const std::uint32_t offset = channel.offset[v];
  // A mask rather than a branch: dithering makes the choice unpredictable.
  const std::uint32_t upper = 0u - static_cast<std::uint32_t>(offset >= cut);
  return (v - offset + static_cast<std::uint32_t>(channel.bias) +
          (static_cast<std::uint32_t>(channel.step) & upper)) &
         0xFFu;
}

ColourWord DecideWord(const std::array<Channel, 3>& channels, ColourWord c, std::uint32_t cuts) {
  return DecideChannel(channels[0], c & 0xFFu, cuts & 0xFFu) |
         DecideChannel(channels[1], (c >> 8) & 0xFFu, (cuts >> 8) & 0xFFu) << 8 |
         DecideChannel(channels[2], (c >> 16) & 0xFFu, (cuts >> 16) & 0xFFu) << 16;
}

// Where the cut words of a run of pixels come from: the cycle of `period`
// words from position k on, stored with kCycleTail more. A row of cut words
// that does not repeat is a cycle that never wraps.
struct CutCycle {
  const std::uint32_t* words;
  std::size_t period;
  std::size_t k;
};
constexpr std::size_t kNoWrap = SIZE_MAX;

template <typename Input>
void DecideByCutsLoop(const RowDecider& decider, const ColourWord* in, CutCycle cuts,
                      ColourWord* out, std::size_t n, Input input) {
  const auto& channels = decider.channels();
  std::size_t k = cuts.k;
  for (std::size_t x = 0; x < n; ++x) {
    out[x] = DecideWord(channels, input(in[x]), cuts.words[k]);
    if (++k == cuts.period) k = 0;
  }
}

void DecideByCutsPortable(const RowDecider& decider, const ColourWord* in, CutCycle cuts,
                          ColourWord* out, std::size_t n, RowInput input) {
  switch (input) {
    case RowInput::kColour:
      return DecideByCutsLoop(decider, in, cuts, out, n, [](ColourWord c) { return c; });
    case RowInput::kGrey:
      return DecideByCutsLoop(decider, in, cuts, out, n,
                              [](ColourWord c) { return GreyColour(GreyLevel(c, 0)); });
    case RowInput::kGreyGreenEmphasis:
      return DecideByCutsLoop(decider, in, cuts, out, n,
                              [](ColourWord c) { return GreyColour(GreyLevel(c, 1)); });
  }
}

void DecideByThresholdsPortable(const RowDecider& decider, const ColourWord* in,
                                const std::uint8_t* thresholds, ColourWord* out, std::size_t n) {
  const auto& channels = decider.channels();
  for (std::size_t x = 0; x < n; ++x) {
    const std::size_t t = thresholds[x];
    const std::uint32_t cuts = static_cast<std::uint32_t>(channels[0].cut[t]) |
                               static_cast<std::uint32_t>(channels[1].cut[t]) << 8 |
                               static_cast<std::uint32_t>(channels[2].cut[t]) << 16;
    out[x] = DecideWord(channels, in[x], cuts);
  }
}

void DecideByCutIndexPortable(const RowDecider& decider, const ColourWord* in,
                              const std::uint16_t* index, const std::uint32_t* cut_words,
                              ColourWord* out, std::size_t n) {
  const auto& channels = decider.channels();
  for (std::size_t x = 0; x < n; ++x) out[x] = DecideWord(channels, in[x], cut_words[index[x]]);
}

#if TRAMELLE_ROW_X86

// The grey formulas' divisions as the high half of a 16-bit multiply:
// sum / d == (sum * m) >> 16, m = ceil(2^16 / d), for every sum the formula
// can form (r + g + b up to 765; 6r + 8g + b up to 3825).
struct GreyDivision {
  std::uint32_t divisor;
  std::uint32_t largest_sum;
  std::uint32_t multiplier;
};
inline constexpr GreyDivision kEqualWeightDivision{3, 3 * 255, 21846};
inline constexpr GreyDivision kGreenEmphasisDivision{15, 15 * 255, 4370};

constexpr bool IsExact(const GreyDivision& d) {
  for (std::uint32_t sum = 0; sum <= d.largest_sum; ++sum) {
    if ((sum * d.multiplier) >> 16 != sum / d.divisor) return false;
  }
  return d.multiplier < (1u << 16);
}
static_assert(IsExact(kEqualWeightDivision));
static_assert(IsExact(kGreenEmphasisDivision));

// The weights of the grey sum in colour-word layout, 0 for byte 3, and the
// multiplier that divides the sum.
struct GreyFormula {
  explicit GreyFormula(RowInput input) {
    const bool green_emphasis = input == RowInput::kGreyGreenEmphasis;
    weights = green_emphasis ? PackColour(6, 8, 1) : PackColour(1, 1, 1);
    multiplier = (green_emphasis ? kGreenEmphasisDivision : kEqualWeightDivision).multiplier;
  }
  std::uint32_t weights;
  std::uint32_t multiplier;
};

#define TRAMELLE_AVX512_VBMI __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))

// A run's tables in registers: each group's 256 offsets (and, when the row
// comes as thresholds, its 256 cuts) as four 64-byte quarters, and bias and
// step in colour-word layout, 0 in byte 3.
template <int kGroups, bool kCuts>
struct Avx512Tables {
  TRAMELLE_AVX512_VBMI explicit Avx512Tables(const RowDecider& decider) {
    const auto& channels = decider.channels();
    for (int g = 0; g < kGroups; ++g) {
      const Channel& channel = channels[static_cast<std::size_t>(decider.group_channel(g))];
      for (int q = 0; q < 4; ++q) {
        offset[g][q] = _mm512_loadu_si512(channel.offset.data() + 64 * q);
        if constexpr (kCuts) cut[g][q] = _mm512_loadu_si512(channel.cut.data() + 64 * q);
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
  __m512i result = _mm512_mask_blend_epi8(high,
                                          _mm512_permutex2var_epi8(table[0][0], index, table[0][1]),
                                          _mm512_permutex2var_epi8(table[0][2], index, table[0][3]));
  for (int g = 1; g < kGroups; ++g) {
    const __m512i group = _mm512_mask_blend_epi8(
        high, _mm512_permutex2var_epi8(table[g][0], index, table[g][1]),
        _mm512_permutex2var_epi8(table[g][2], index, table[g][3]));
    result = _mm512_mask_blend_epi8(bytes[g], result, group);
  }
  return result;
}

// Bytes 0-2 of every colour word: red, green, blue.
constexpr __mmask64 kColourBytes = 0x7777777777777777ull;

// Sixteen pixels decided against their sixteen cut words. Byte 3 comes out
// 0: it is cleared by the subtraction, and bias and step are 0 there.
template <int kGroups, bool kCuts>
TRAMELLE_AVX512_VBMI inline __m512i DecideWords(__m512i pixels, __m512i cuts,
                                                const Avx512Tables<kGroups, kCuts>& t) {
  const __m512i offset = LookUp<kGroups>(t.offset, t.bytes, pixels);
  const __m512i lower =
      _mm512_add_epi8(_mm512_maskz_sub_epi8(kColourBytes, pixels, offset), t.bias);
  const __mmask64 upper = _mm512_cmpge_epu8_mask(offset, cuts);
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
template <int kGroups, bool kGrey>
TRAMELLE_AVX512_VBMI void DecideByCutsAvx512(const RowDecider& decider, const ColourWord* in,
                                             CutCycle cycle, ColourWord* out, std::size_t n,
                                             RowInput input) {
  const Avx512Tables<kGroups, false> t(decider);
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

template <int kGroups>
TRAMELLE_AVX512_VBMI void DecideByThresholdsAvx512(const RowDecider& decider, const ColourWord* in,
                                                   const std::uint8_t* thresholds, ColourWord* out,
                                                   std::size_t n) {
  const Avx512Tables<kGroups, true> t(decider);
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
template <int kGroups>
TRAMELLE_AVX512_VBMI void DecideByCutIndexAvx512(const RowDecider& decider, const ColourWord* in,
                                                 const std::uint16_t* index,
                                                 std::span<const std::uint32_t> cut_words,
                                                 ColourWord* out, std::size_t n) {
  constexpr std::size_t kInRegisters = 32;
  const Avx512Tables<kGroups, false> t(decider);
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
// [groups - 1][grey]
constexpr CutsRow kCutsAvx512[3][2] = {{DecideByCutsAvx512<1, false>, DecideByCutsAvx512<1, true>},
                                       {DecideByCutsAvx512<2, false>, DecideByCutsAvx512<2, true>},
                                       {DecideByCutsAvx512<3, false>, DecideByCutsAvx512<3, true>}};
constexpr ThresholdsRow kThresholdsAvx512[3] = {
    DecideByThresholdsAvx512<1>, DecideByThresholdsAvx512<2>, DecideByThresholdsAvx512<3>};

using CutIndexRow = void (*)(const RowDecider&, const ColourWord*, const std::uint16_t*,
                             std::span<const std::uint32_t>, ColourWord*, std::size_t);
constexpr CutIndexRow kCutIndexAvx512[3] = {DecideByCutIndexAvx512<1>, DecideByCutIndexAvx512<2>,
                                            DecideByCutIndexAvx512<3>};

#define TRAMELLE_AVX2 __attribute__((target("avx2")))

// AVX2 has no byte permute across 256 entries: each channel's offsets are
// gathered as words, moved to the channel's byte beforehand, and the cut
// words of thresholds and positions are gathered too. Bias and step in
// colour-word layout, 0 in byte 3.
struct Avx2Registers {
  TRAMELLE_AVX2 Avx2Registers(const RowDecider& decider, RowInput input) {
    const auto& channels = decider.channels();
    for (std::size_t c = 0; c < 3; ++c) {
      offsets[c] = reinterpret_cast<const int*>(decider.offset_words()[c].data());
    }
    bias = _mm256_set1_epi32(
        static_cast<int>(PackColour(channels[0].bias, channels[1].bias, channels[2].bias)));
    step = _mm256_set1_epi32(
        static_cast<int>(PackColour(channels[0].step, channels[1].step, channels[2].step)));
    const GreyFormula formula(input);
    grey_weights = _mm256_set1_epi32(static_cast<int>(formula.weights));
    grey_multiplier = _mm256_set1_epi32(static_cast<int>(formula.multiplier));
    grey_spread = _mm256_setr_epi8(0, 0, 0, -1, 4, 4, 4, -1, 8, 8, 8, -1, 12, 12, 12, -1, 0, 0, 0,
                                   -1, 4, 4, 4, -1, 8, 8, 8, -1, 12, 12, 12, -1);
  }

  const int* offsets[3];
  __m256i bias, step, grey_weights, grey_multiplier, grey_spread;
};

// Eight pixels decided against their eight cut words; byte 3 comes out 0.
template <bool kGrey>
TRAMELLE_AVX2 inline __m256i DecideWordsAvx2(__m256i pixels, __m256i cuts, const Avx2Registers& r) {
  if constexpr (kGrey) {
    const __m256i pairs = _mm256_maddubs_epi16(pixels, r.grey_weights);
    const __m256i sums = _mm256_madd_epi16(pairs, _mm256_set1_epi16(1));
    pixels = _mm256_shuffle_epi8(_mm256_mulhi_epu16(sums, r.grey_multiplier), r.grey_spread);
  } else {
    pixels = _mm256_and_si256(pixels, _mm256_set1_epi32(0x00FFFFFF));
  }
  const __m256i byte = _mm256_set1_epi32(0xFF);
  const __m256i red = _mm256_and_si256(pixels, byte);
  const __m256i green = _mm256_and_si256(_mm256_srli_epi32(pixels, 8), byte);
  const __m256i blue = _mm256_srli_epi32(pixels, 16);
  const __m256i offset =
      _mm256_or_si256(_mm256_or_si256(_mm256_i32gather_epi32(r.offsets[0], red, 4),
                                      _mm256_i32gather_epi32(r.offsets[1], green, 4)),
                      _mm256_i32gather_epi32(r.offsets[2], blue, 4));
  const __m256i lower = _mm256_add_epi8(_mm256_sub_epi8(pixels, offset), r.bias);
  // offset >= cut, bytewise unsigned: max(offset, cut) == offset.
  const __m256i upper = _mm256_cmpeq_epi8(_mm256_max_epu8(offset, cuts), offset);
  return _mm256_add_epi8(lower, _mm256_and_si256(upper, r.step));
}

// The eight cut words of the next eight pixels (those from x on), by each
// form's rule. A cycle moves on by 8, at most once past its period.
struct CutsInCycle {
  TRAMELLE_AVX2 __m256i operator()(std::size_t) {
    const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cycle.words + cycle.k));
    cycle.k += 8;
    if (cycle.k >= cycle.period) cycle.k -= cycle.period;
    return words;
  }
  CutCycle cycle;
};
struct CutsOfThresholds {
  TRAMELLE_AVX2 __m256i operator()(std::size_t x) {
    const __m128i t = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(thresholds + x));
    return _mm256_i32gather_epi32(by_threshold, _mm256_cvtepu8_epi32(t), 4);
  }
  const std::uint8_t* thresholds;
  const int* by_threshold;
};
struct CutsAtPositions {
  TRAMELLE_AVX2 __m256i operator()(std::size_t x) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(index + x));
    return _mm256_i32gather_epi32(words, _mm256_cvtepu16_epi32(p), 4);
  }
  const std::uint16_t* index;
  const int* words;
};

// Decides the whole runs of eight of a row and returns how many pixels it
// decided; the rest, fewer than eight, are left to the portable loop.
template <bool kGrey, typename CutsAt>
TRAMELLE_AVX2 std::size_t DecideEightsAvx2(const RowDecider& decider, RowInput input,
                                           const ColourWord* in, ColourWord* out, std::size_t n,
                                           CutsAt& cuts_at) {
  const Avx2Registers r(decider, input);
  std::size_t x = 0;
  for (; x + 8 <= n; x += 8) {
    const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + x));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                        DecideWordsAvx2<kGrey>(pixels, cuts_at(x), r));
  }
  return x;
}

template <bool kGrey>
TRAMELLE_AVX2 void DecideByCutsAvx2(const RowDecider& decider, const ColourWord* in,
                                    CutCycle cycle, ColourWord* out, std::size_t n,
                                    RowInput input) {
  CutsInCycle cuts{cycle};
  const std::size_t x = DecideEightsAvx2<kGrey>(decider, input, in, out, n, cuts);
  DecideByCutsPortable(decider, in + x, cuts.cycle, out + x, n - x, input);
}

TRAMELLE_AVX2 void DecideByThresholdsAvx2(const RowDecider& decider, const ColourWord* in,
                                          const std::uint8_t* thresholds, ColourWord* out,
                                          std::size_t n) {
  const auto* by_threshold = reinterpret_cast<const int*>(decider.cut_words().data());
  CutsOfThresholds cuts{thresholds, by_threshold};
  const std::size_t x = DecideEightsAvx2<false>(decider, RowInput::kColour, in, out, n, cuts);
  DecideByThresholdsPortable(decider, in + x, thresholds + x, out + x, n - x);
}

TRAMELLE_AVX2 void DecideByCutIndexAvx2(const RowDecider& decider, const ColourWord* in,
                                        const std::uint16_t* index,
                                        const std::uint32_t* cut_words, ColourWord* out,
                                        std::size_t n) {
  const auto* words = reinterpret_cast<const int*>(cut_words);
  CutsAtPositions cuts{index, words};
  const std::size_t x = DecideEightsAvx2<false>(decider, RowInput::kColour, in, out, n, cuts);
  DecideByCutIndexPortable(decider, in + x, index + x, cut_words, out + x, n - x);
}

#endif  // TRAMELLE_ROW_X86

}  // namespace

bool IsRowKernelAvailable(RowKernel kernel) {
  switch (kernel) {
    case RowKernel::kPortable:
      return true;
    case RowKernel::kAvx2:
#if TRAMELLE_ROW_X86
      return __builtin_cpu_supports("avx2");
#else
      return false;
#endif
    case RowKernel::kAvx512Vbmi:
#if TRAMELLE_ROW_X86
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi");
#else
      return false;
#endif
  }
  return false;
}

RowKernel FastestRowKernel() {
  static const RowKernel fastest = [] {
    for (RowKernel kernel : {RowKernel::kAvx512Vbmi, RowKernel::kAvx2}) {
      if (IsRowKernelAvailable(kernel)) return kernel;
    }
    return RowKernel::kPortable;
  }();
  return fastest;
}

RowDecider::RowDecider(const ColourTables& tables, RowKernel kernel)
    : RowDecider(ChannelCounts{tables.red.level_count(), tables.green.level_count(),
                               tables.blue.level_count()},
                 kernel) {}

RowDecider::RowDecider(const ChannelCounts& counts, RowKernel kernel) : kernel_(kernel) {
  assert(IsRowKernelAvailable(kernel));
  // Runs mostly give the three channels one count.
  channels_[0] = ChannelOf(counts.red);
  channels_[1] = counts.green == counts.red ? channels_[0] : ChannelOf(counts.green);
  channels_[2] = counts.blue == counts.red     ? channels_[0]
                 : counts.blue == counts.green ? channels_[1]
                                               : ChannelOf(counts.blue);
  constexpr std::uint64_t kRedBytes = 0x1111111111111111ull;
  for (int c = 0; c < 3; ++c) {
    int g = 0;
    while (g < group_count_ &&
           !SameDecisions(
               channels_[static_cast<std::size_t>(group_channel_[static_cast<std::size_t>(g)])],
               channels_[static_cast<std::size_t>(c)])) {
      ++g;
    }
    if (g == group_count_) group_channel_[static_cast<std::size_t>(group_count_++)] = c;
    group_bytes_[static_cast<std::size_t>(g)] |= kRedBytes << c;
  }
  for (std::size_t c = 0; c < 3; ++c) {
    for (std::size_t i = 0; i < 256; ++i) {
      offset_words_[c][i] = static_cast<std::uint32_t>(channels_[c].offset[i]) << (8 * c);
      cut_words_[i] |= static_cast<std::uint32_t>(channels_[c].cut[i]) << (8 * c);
    }
  }
}

namespace {

void DecideByCycle(const RowDecider& decider, const ColourWord* in, CutCycle cycle,
                   ColourWord* out, std::size_t n, RowInput input) {
#if TRAMELLE_ROW_X86
  const bool grey = input != RowInput::kColour;
  if (decider.kernel() == RowKernel::kAvx512Vbmi) {
    return kCutsAvx512[decider.group_count() - 1][grey ? 1 : 0](decider, in, cycle, out, n, input);
  }
  if (decider.kernel() == RowKernel::kAvx2) {
    return (grey ? DecideByCutsAvx2<true> : DecideByCutsAvx2<false>)(decider, in, cycle, out, n,
                                                                      input);
  }
#endif
  DecideByCutsPortable(decider, in, cycle, out, n, input);
}

}  // namespace

void RowDecider::DecideByCuts(std::span<const ColourWord> in,
                              std::span<const std::uint32_t> cut_words, std::span<ColourWord> out,
                              RowInput input) const {
  assert(out.size() == in.size() && cut_words.size() >= in.size());
  DecideByCycle(*this, in.data(), {cut_words.data(), kNoWrap, 0}, out.data(), in.size(), input);
}

void RowDecider::DecideByCutCycle(std::span<const ColourWord> in,
                                  std::span<const std::uint32_t> cycle, std::size_t start,
                                  std::span<ColourWord> out, RowInput input) const {
  assert(out.size() == in.size() && cycle.size() >= kMinCyclePeriod + kCycleTail);
  const std::size_t period = cycle.size() - kCycleTail;
  assert(start < period);
  assert(std::equal(cycle.begin(), cycle.begin() + kCycleTail, cycle.end() - kCycleTail));
  DecideByCycle(*this, in.data(), {cycle.data(), period, start}, out.data(), in.size(), input);
}

void RowDecider::DecideByThresholds(std::span<const ColourWord> in,
                                    std::span<const std::uint8_t> thresholds,
                                    std::span<ColourWord> out) const {
  assert(out.size() == in.size() && thresholds.size() >= in.size());
#if TRAMELLE_ROW_X86
  if (kernel_ == RowKernel::kAvx512Vbmi) {
    return kThresholdsAvx512[group_count_ - 1](*this, in.data(), thresholds.data(), out.data(),
                                               in.size());
  }
  if (kernel_ == RowKernel::kAvx2) {
    return DecideByThresholdsAvx2(*this, in.data(), thresholds.data(), out.data(), in.size());
  }
#endif
  DecideByThresholdsPortable(*this, in.data(), thresholds.data(), out.data(), in.size());
}

void RowDecider::DecideByCutIndex(std::span<const ColourWord> in,
                                  std::span<const std::uint16_t> index,
                                  std::span<const std::uint32_t> cut_words,
                                  std::span<ColourWord> out) const {
  assert(out.size() == in.size() && index.size() >= in.size() && !cut_words.empty());
  assert(std::all_of(index.begin(), index.begin() + static_cast<std::ptrdiff_t>(in.size()),
                     [&](std::uint16_t i) { return i < cut_words.size(); }));
#if TRAMELLE_ROW_X86
  if (kernel_ == RowKernel::kAvx512Vbmi) {
    return kCutIndexAvx512[group_count_ - 1](*this, in.data(), index.data(), cut_words, out.data(),
                                             in.size());
  }
  if (kernel_ == RowKernel::kAvx2) {
    return DecideByCutIndexAvx2(*this, in.data(), index.data(), cut_words.data(), out.data(),
                                in.size());
  }
#endif
  DecideByCutIndexPortable(*this, in.data(), index.data(), cut_words.data(), out.data(), in.size());
}

}  // namespace tramelle::detail
