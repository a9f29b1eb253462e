// Rows of 8-bit R, G, B samples and colour words, converted both ways, for
// whoever hands pixels to the picture layer or takes them from it.
//
// A colour word 0x00BBGGRR lies in memory as the bytes R, G, B, 0.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "surface/surface.h"

namespace tramelle {

namespace detail {

inline std::uint32_t LoadWord(const std::uint8_t* bytes) {
  std::uint32_t word;
  std::memcpy(&word, bytes, 4);
  return word;
}

inline void StoreWord(std::uint8_t* bytes, std::uint32_t word) { std::memcpy(bytes, &word, 4); }

}  // namespace detail

// Red and blue exchanged.
constexpr ColourWord SwapRedBlue(ColourWord c) {
  return (c & 0xFFu) << 16 | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

namespace detail {

// The loops of RgbToWords and WordsToRgb on whole 32-bit words, four pixels
// at a time, for any processor.
template <bool kBlueFirst>
void RgbToWordsPortable(const std::uint8_t* in, ColourWord* out, std::size_t n) {
  static_assert(std::endian::native == std::endian::little);
  const auto word = [](std::uint32_t c) { return kBlueFirst ? SwapRedBlue(c) : c; };
  std::size_t x = 0;
  for (; x + 4 <= n; x += 4, in += 12) {
    const std::uint32_t a = LoadWord(in), b = LoadWord(in + 4), c = LoadWord(in + 8);
    out[x] = word(a & 0xFFFFFFu);
    out[x + 1] = word(a >> 24 | (b & 0xFFFFu) << 8);
    out[x + 2] = word(b >> 16 | (c & 0xFFu) << 16);
    out[x + 3] = word(c >> 8);
  }
  for (; x < n; ++x, in += 3) out[x] = word(PackColour(in[0], in[1], in[2]));
}

template <bool kBlueFirst>
void WordsToRgbPortable(const ColourWord* in, std::uint8_t* out, std::size_t n) {
  const auto word = [in](std::size_t x) {
    return (kBlueFirst ? SwapRedBlue(in[x]) : in[x]) & 0xFFFFFFu;
  };
  std::size_t x = 0;
  for (; x + 4 <= n; x += 4, out += 12) {
    const std::uint32_t p0 = word(x), p1 = word(x + 1), p2 = word(x + 2), p3 = word(x + 3);
    StoreWord(out, p0 | p1 << 24);
    StoreWord(out + 4, p1 >> 8 | p2 << 16);
    StoreWord(out + 8, p2 >> 16 | p3 << 8);
  }
  for (; x < n; ++x, out += 3) {
    const std::uint32_t p = word(x);
    out[0] = static_cast<std::uint8_t>(p);
    out[1] = static_cast<std::uint8_t>(p >> 8);
    out[2] = static_cast<std::uint8_t>(p >> 16);
  }
}

}  // namespace detail

// `n` pixels of three bytes each, red first, or blue first with kBlueFirst,
// to colour words; with byte shuffles where the processor has them
// (rgb_samples.cpp), else as RgbToWordsPortable.
template <bool kBlueFirst = false>
void RgbToWords(const std::uint8_t* in, ColourWord* out, std::size_t n);

// Colour words to `n` pixels of three bytes each, red first, or blue first
// with kBlueFirst; as RgbToWords.
template <bool kBlueFirst = false>
void WordsToRgb(const ColourWord* in, std::uint8_t* out, std::size_t n);

extern template void RgbToWords<false>(const std::uint8_t*, ColourWord*, std::size_t);
extern template void RgbToWords<true>(const std::uint8_t*, ColourWord*, std::size_t);
extern template void WordsToRgb<false>(const ColourWord*, std::uint8_t*, std::size_t);
extern template void WordsToRgb<true>(const ColourWord*, std::uint8_t*, std::size_t);

}  // namespace tramelle
