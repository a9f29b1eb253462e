/*
 * Converts rows between packed three-byte samples and colour words, choosing the loop at run time.
 * On x86-64 each call asks once-cached processor support whether the byte-shuffle loop may run;
 * that loop hands its leftover pixels to the portable one, which also does whole rows elsewhere.
 */
#include "picture/rgb_samples.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tramelle {
namespace {

#if defined(__x86_64__)

// Sixteen pixels a round by byte shuffles, four a shuffle; the rest as the
// portable loop does them. A shuffle reads (or writes) sixteen bytes for
// the twelve of four pixels, so the last rounds leave room for the four
// beyond.
template <bool kBlueFirst>
__attribute__((target("ssse3"))) void RgbToWordsShuffled(const std::uint8_t* in, ColourWord* out,
                                                         std::size_t n) {
  // An index of -1 makes the shuffle write zero, which gives each word its empty top byte.
  const __m128i spread = kBlueFirst
                             ? _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1)
                             : _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  std::size_t x = 0;
  // The fourth load covers bytes 36 to 51 of a 48-byte round, so pixels must remain after it: 22
  // pixels take one round and leave six to the portable loop, 21 take none.
  for (; x + 22 <= n; x += 16, in += 48) {
    for (int k = 0; k < 4; ++k) {
      const __m128i rgb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 12 * k));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 4 * k), _mm_shuffle_epi8(rgb, spread));
    }
  }
  detail::RgbToWordsPortable<kBlueFirst>(in, out + x, n - x);
}

template <bool kBlueFirst>
__attribute__((target("ssse3"))) void WordsToRgbShuffled(const ColourWord* in, std::uint8_t* out,
                                                         std::size_t n) {
  const __m128i gather =
      kBlueFirst ? _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1)
                 : _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  std::size_t x = 0;
  for (; x + 22 <= n; x += 16, out += 48) {
    for (int k = 0; k < 4; ++k) {
      const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x + 4 * k));
      // The four zero bytes past each twelve are overwritten by the next store or the portable
      // tail, so the stores must go upwards.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12 * k), _mm_shuffle_epi8(words, gather));
    }
  }
  detail::WordsToRgbPortable<kBlueFirst>(in + x, out, n - x);
}

bool HasShuffles() {
  // Must be true before a shuffled function is called, as those are compiled for SSSE3 whatever
  // the build targets.
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}

#endif

}  // namespace

template <bool kBlueFirst>
void RgbToWords(const std::uint8_t* in, ColourWord* out, std::size_t n) {
#if defined(__x86_64__)
  if (HasShuffles()) return RgbToWordsShuffled<kBlueFirst>(in, out, n);
#endif
  detail::RgbToWordsPortable<kBlueFirst>(in, out, n);
}

template <bool kBlueFirst>
void WordsToRgb(const ColourWord* in, std::uint8_t* out, std::size_t n) {
#if defined(__x86_64__)
  if (HasShuffles()) return WordsToRgbShuffled<kBlueFirst>(in, out, n);
#endif
  detail::WordsToRgbPortable<kBlueFirst>(in, out, n);
}

// The header declares these four extern, so other files link to the instantiations made here.
template void RgbToWords<false>(const std::uint8_t*, ColourWord*, std::size_t);
template void RgbToWords<true>(const std::uint8_t*, ColourWord*, std::size_t);
template void WordsToRgb<false>(const ColourWord*, std::uint8_t*, std::size_t);
template void WordsToRgb<true>(const ColourWord*, std::uint8_t*, std::size_t);

}  // namespace tramelle
