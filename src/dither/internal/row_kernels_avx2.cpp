// Compiled with -mavx2; run only where the processor has it.
#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "dither/internal/row_kernels.h"
#include "dither/internal/row_kernels_x86.h"

namespace tramelle::detail {
namespace {

using Channel = RowDecider::Channel;

#define TRAMELLE_AVX2 __attribute__((target("avx2")))

// AVX2 has no byte permute across 256 entries: each channel's offsets are
// gathered as words, moved to the channel's byte beforehand, and the cut
// words of thresholds and positions are gathered too. Bias and step in
// colour-word layout, 0 in byte 3.
struct Avx2Registers {
  TRAMELLE_AVX2 Avx2Registers(const RowDecider& decider, RowInput input) {
    const auto& channels = decider.channels();
    for (std::size_t c = 0; c < 3; ++c) {
      // Gathers take signed int pointers; the cast leaves the bits of the words as they are.
      offsets[c] = reinterpret_cast<const int*>(decider.offset_words()[c].data());
      positions[c] = reinterpret_cast<const int*>(decider.position_words()[c].data());
    }
    bias = _mm256_set1_epi32(
        static_cast<int>(PackColour(channels[0].bias, channels[1].bias, channels[2].bias)));
    step = _mm256_set1_epi32(
        static_cast<int>(PackColour(channels[0].step, channels[1].step, channels[2].step)));
    const GreyFormula formula(input);
    grey_weights = _mm256_set1_epi32(static_cast<int>(formula.weights));
    grey_multiplier = _mm256_set1_epi32(static_cast<int>(formula.multiplier));
    // Copies the low byte of each 32-bit lane to its three colour bytes; an index of -1 writes 0
    // to byte 3. The shuffle works within 128-bit halves, so both halves have the same indices.
    grey_spread = _mm256_setr_epi8(0, 0, 0, -1, 4, 4, 4, -1, 8, 8, 8, -1, 12, 12, 12, -1, 0, 0, 0,
                                   -1, 4, 4, 4, -1, 8, 8, 8, -1, 12, 12, 12, -1);
  }

  // These point into the decider's own tables, so the registers are valid only while that decider
  // lives.
  const int* offsets[3];
  const int* positions[3];  // gathered in linear light only
  __m256i bias, step, grey_weights, grey_multiplier, grey_spread;
};

// Eight pixels decided against their eight cut words; byte 3 comes out 0.
template <bool kGrey, bool kLinear>
TRAMELLE_AVX2 inline __m256i DecideWordsAvx2(__m256i pixels, __m256i cuts, const Avx2Registers& r) {
  if constexpr (kGrey) {
    // The weighted channels are added in pairs, then the pairs are added into one 32-bit sum per
    // pixel. The high half of the 16-bit product with the multiplier stands in for a division, and
    // the spread keeps only its lowest byte.
    const __m256i pairs = _mm256_maddubs_epi16(pixels, r.grey_weights);
    const __m256i sums = _mm256_madd_epi16(pairs, _mm256_set1_epi16(1));
    pixels = _mm256_shuffle_epi8(_mm256_mulhi_epu16(sums, r.grey_multiplier), r.grey_spread);
  } else {
    // Byte 3 must be cleared: blue is taken by a shift alone, so anything left there would push
    // its gather index past 255.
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
  // Byte arithmetic wraps modulo 256 and carries nothing into the next channel. For two levels and
  // v = 0 the offset is 255 and the bias 0, so this gives 1, and adding the step of 255 brings it
  // back to 0.
  const __m256i lower = _mm256_add_epi8(_mm256_sub_epi8(pixels, offset), r.bias);
  // In sRGB the offsets already gathered serve for the comparison, which saves three gathers.
  __m256i position = offset;
  if constexpr (kLinear) {
    position = _mm256_or_si256(_mm256_or_si256(_mm256_i32gather_epi32(r.positions[0], red, 4),
                                               _mm256_i32gather_epi32(r.positions[1], green, 4)),
                               _mm256_i32gather_epi32(r.positions[2], blue, 4));
  }
  // position >= cut, bytewise unsigned: max(position, cut) == position.
  const __m256i upper = _mm256_cmpeq_epi8(_mm256_max_epu8(position, cuts), position);
  // The comparison leaves 0xFF or 0 in each byte, so the mask adds either the whole step or
  // nothing. Byte 3 gains nothing whatever its comparison says, as the step is 0 there.
  return _mm256_add_epi8(lower, _mm256_and_si256(upper, r.step));
}

// The eight cut words of the next eight pixels (those from x on), by each
// form's rule. A cycle moves on by 8, at most once past its period.
struct CutsInCycle {
  // The pixel position is ignored: the cycle keeps its own, so the calls must come once per eight
  // pixels, in order.
  TRAMELLE_AVX2 __m256i operator()(std::size_t) {
    const __m256i words =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cycle.words + cycle.k));
    cycle.k += 8;
    // One subtraction is enough because k starts below the period, which is at least 16. With a
    // period of 20 and k = 16, the load takes words 16 to 23, the last four from the tail, and k
    // goes to 24 and then to 4.
    if (cycle.k >= cycle.period) cycle.k -= cycle.period;
    return words;
  }
  CutCycle cycle;
};
struct CutsOfThresholds {
  TRAMELLE_AVX2 __m256i operator()(std::size_t x) {
    // Loads exactly eight bytes, so the last run reads nothing past the thresholds it needs.
    const __m128i t = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(thresholds + x));
    // Each threshold is widened without sign and picks its cut word, all three channels at once.
    return _mm256_i32gather_epi32(by_threshold, _mm256_cvtepu8_epi32(t), 4);
  }
  const std::uint8_t* thresholds;
  const int* by_threshold;
};
struct CutsAtPositions {
  TRAMELLE_AVX2 __m256i operator()(std::size_t x) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(index + x));
    // Widening without sign keeps indices above 32767 positive.
    return _mm256_i32gather_epi32(words, _mm256_cvtepu16_epi32(p), 4);
  }
  const std::uint16_t* index;
  const int* words;
};

// Decides the whole runs of eight of a row and returns how many pixels it
// decided; the rest, fewer than eight, are left to the portable loop.
template <bool kGrey, bool kLinear, typename CutsAt>
TRAMELLE_AVX2 std::size_t DecideEightsAvx2(const RowDecider& decider, RowInput input,
                                           const ColourWord* in, ColourWord* out, std::size_t n,
                                           CutsAt& cuts_at) {
  // The constants are loaded once per call, outside the loop.
  const Avx2Registers r(decider, input);
  std::size_t x = 0;
  for (; x + 8 <= n; x += 8) {
    const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + x));
    // The pixels are loaded before this store, so each run of eight is read whole before its
    // results are written.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                        DecideWordsAvx2<kGrey, kLinear>(pixels, cuts_at(x), r));
  }
  // For n = 21 this is 16, which leaves five pixels.
  return x;
}

template <bool kGrey, bool kLinear>
TRAMELLE_AVX2 void DecideByCutsAvx2(const RowDecider& decider, const ColourWord* in, CutCycle cycle,
                                    ColourWord* out, std::size_t n, RowInput input) {
  CutsInCycle cuts{cycle};
  const std::size_t x = DecideEightsAvx2<kGrey, kLinear>(decider, input, in, out, n, cuts);
  // The tail must go on from `cuts.cycle`, whose k the loop has moved, and not from the `cycle`
  // argument, which still holds the start of the row.
  DecideByCutsPortable(decider, in + x, cuts.cycle, out + x, n - x, input);
}

template <bool kLinear>
TRAMELLE_AVX2 void DecideByThresholdsAvx2(const RowDecider& decider, const ColourWord* in,
                                          const std::uint8_t* thresholds, ColourWord* out,
                                          std::size_t n) {
  const auto* by_threshold = reinterpret_cast<const int*>(decider.cut_words().data());
  CutsOfThresholds cuts{thresholds, by_threshold};
  const std::size_t x =
      DecideEightsAvx2<false, kLinear>(decider, RowInput::kColour, in, out, n, cuts);
  // The tail has the same thresholds to look up, so they move on by x together with the pixels.
  DecideByThresholdsPortable(decider, in + x, thresholds + x, out + x, n - x);
}

template <bool kLinear>
TRAMELLE_AVX2 void DecideByCutIndexAvx2(const RowDecider& decider, const ColourWord* in,
                                        const std::uint16_t* index, const std::uint32_t* cut_words,
                                        ColourWord* out, std::size_t n) {
  const auto* words = reinterpret_cast<const int*>(cut_words);
  CutsAtPositions cuts{index, words};
  const std::size_t x =
      DecideEightsAvx2<false, kLinear>(decider, RowInput::kColour, in, out, n, cuts);
  // The index moves on by x but `cut_words` does not, since indices count from the start of that
  // table.
  DecideByCutIndexPortable(decider, in + x, index + x, cut_words, out + x, n - x);
}

void DecideByCutsAvx2Any(const RowDecider& decider, const ColourWord* in, CutCycle cycle,
                         ColourWord* out, std::size_t n, RowInput input) {
  const bool grey = input != RowInput::kColour;
  const bool linear = decider.light() == Light::kLinear;
  // Grey input and light are settled here once per row, so each of the four instantiations runs
  // its loop without testing them.
  const auto row = linear ? (grey ? DecideByCutsAvx2<true, true> : DecideByCutsAvx2<false, true>)
                          : (grey ? DecideByCutsAvx2<true, false> : DecideByCutsAvx2<false, false>);
  row(decider, in, cycle, out, n, input);
}

void DecideByThresholdsAvx2Any(const RowDecider& decider, const ColourWord* in,
                               const std::uint8_t* thresholds, ColourWord* out, std::size_t n) {
  (decider.light() == Light::kLinear
       ? DecideByThresholdsAvx2<true>
       : DecideByThresholdsAvx2<false>)(decider, in, thresholds, out, n);
}

// Takes the span that the kernel set's signature asks for and passes on only its pointer; the size
// is not checked here. Grey input has no form here, nor for thresholds.
void DecideByCutIndexAvx2Span(const RowDecider& decider, const ColourWord* in,
                              const std::uint16_t* index, std::span<const std::uint32_t> cut_words,
                              ColourWord* out, std::size_t n) {
  (decider.light() == Light::kLinear
       ? DecideByCutIndexAvx2<true>
       : DecideByCutIndexAvx2<false>)(decider, in, index, cut_words.data(), out, n);
}

}  // namespace

const RowKernelSet& Avx2RowKernels() {
  static constexpr RowKernelSet kSet{DecideByCutsAvx2Any, DecideByThresholdsAvx2Any,
                                     DecideByCutIndexAvx2Span};
  return kSet;
}

}  // namespace tramelle::detail
