// Rows of 8-bit R, G, B samples and colour words, converted both ways, for
// whoever hands pixels to the picture layer or takes them from it.
//
// A colour word 0x00BBGGRR lies in memory as the bytes R, G, B, 0. These
// work four pixels at a time on whole 32-bit words, since a byte shuffle
// needs more than the baseline instruction set.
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

// `n` pixels of three bytes each, red first, or blue first with kBlueFirst,
// to colour words.
template <bool kBlueFirst = false>
void RgbToWords(const std::uint8_t* in, ColourWord* out, std::size_t n) {
  static_assert(std::endian::native == std::endian::little);
  const auto word = [](std::uint32_t c) { return kBlueFirst ? SwapRedBlue(c) : c; };
  std::size_t x = 0;
  for (; x + 4 <= n; x += 4, in += 12) {
    const std::uint32_t a = detail::LoadWord(in), b = detail::LoadWord(in + 4),
                        c = detail::LoadWord(in + 8);
    out[x] = word(a & 0xFFFFFFu);
    out[x + 1] = word(a >> 24 | (b & 0xFFFFu) << 8);
    out[x + 2] = word(b >> 16 | (c & 0xFFu) << 16);
    out[x + 3] = word(c >> 8);
  }
  for (; x < n; ++x, in += 3) out[x] = word(PackColour(in[0], in[1], in[2]));
}

// Colour words to `n` pixels of three bytes each, red first, or blue first
// with kBlueFirst.
template <bool kBlueFirst = false>
void WordsToRgb(const ColourWord* in, std::uint8_t* out, std::size_t n) {
  const auto word = [in](std::size_t x) {
    return (kBlueFirst ? SwapRedBlue(in[x]) : in[x]) & 0xFFFFFFu;
  };
  std::size_t x = 0;
  for (; x + 4 <= n; x += 4, out += 12) {
    const std::uint32_t p0 = word(x), p1 = word(x + 1), p2 = word(x + 2), p3 = word(x + 3);
    detail::StoreWord(out, p0 | p1 << 24);
    detail::StoreWord(out + 4, p1 >> 8 | p2 << 16);
    detail::StoreWord(out + 8, p2 >> 16 | p3 << 8);
  }
  for (; x < n; ++x, out += 3) {
    const std::uint32_t p = word(x);
    out[0] = static_cast<std::uint8_t>(p);
    out[1] = static_cast<std::uint8_t>(p >> 8);
    out[2] = static_cast<std::uint8_t>(p >> 16);
  }
}

}  // namespace tramelle
