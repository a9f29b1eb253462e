/*
 * Turns glyphs written as text pictures into a table of row bits while compiling, and draws labels
 * from it at run time. The art is checked first, then packed by BitsOf and MakeFont into kFont,
 * which has an entry for each code 0..127. DrawText looks up each byte of the text there and hands
 * every set bit to Plot, which paints it as a square block and drops what falls outside the
 * surface. The table is constant, so drawing shares no changing state and needs no set-up call.
 */
#include "surface/bitmap_font.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tramelle {
namespace {

// The glyphs as they look, one text of 5 marks per row from the top: '#' a
// set pixel, '.' a blank.
struct GlyphArt {
  char character;
  std::array<std::string_view, kGlyphHeight> rows;
};

// Entries may stand in any order, since MakeFont files each under its character code; of two
// entries for one character the later wins. The blank entry for the space is needed, because a
// character without an entry is drawn as the box.
constexpr GlyphArt kGlyphArt[] = {
    {' ', {".....", ".....", ".....", ".....", ".....", ".....", "....."}},
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"###..", "#..#.", "#...#", "#...#", "#...#", "#..#.", "###.."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {'-', {".....", ".....", ".....", "#####", ".....", ".....", "....."}},
    {'=', {".....", ".....", "#####", ".....", "#####", ".....", "....."}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
    {',', {".....", ".....", ".....", ".....", ".##..", "..#..", ".#..."}},
    {':', {".....", ".##..", ".##..", ".....", ".##..", ".##..", "....."}},
    {';', {".....", ".##..", ".##..", ".....", ".##..", "..#..", ".#..."}},
    {'/', {".....", "....#", "...#.", "..#..", ".#...", "#....", "....."}},
    {'(', {"...#.", "..#..", ".#...", ".#...", ".#...", "..#..", "...#."}},
    {')', {".#...", "..#..", "...#.", "...#.", "...#.", "..#..", ".#..."}},
    {'+', {".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."}},
    {'_', {".....", ".....", ".....", ".....", ".....", ".....", "#####"}},
    {'%', {"##...", "##..#", "...#.", "..#..", ".#...", "#..##", "...##"}},
    {'*', {".....", "..#..", "#.#.#", ".###.", "#.#.#", "..#..", "....."}},
};

// Only the rows are used: '?' is never looked up from here, and a '?' in a text gets this same box
// because kGlyphArt has no entry for it.
constexpr GlyphArt kMissingGlyph = {
    '?', {"#####", "#...#", "#...#", "#...#", "#...#", "#...#", "#####"}};

// BitsOf indexes each row up to kGlyphWidth and takes every mark other than '#' as blank, so a
// short row or a mistyped mark has to be caught here. A row left out of the art is an empty text
// and fails the width check.
constexpr bool IsWellFormed(const GlyphArt& art) {
  for (std::string_view row : art.rows) {
    if (row.size() != kGlyphWidth) return false;
    for (char mark : row) {
      if (mark != '#' && mark != '.') return false;
    }
  }
  return true;
}

constexpr bool AllWellFormed() {
  for (const GlyphArt& art : kGlyphArt) {
    if (!IsWellFormed(art)) return false;
  }
  // The box stands outside kGlyphArt, so the loop has not checked it.
  return IsWellFormed(kMissingGlyph);
}
// A malformed glyph stops the build instead of showing up as a wrong drawing.
static_assert(AllWellFormed());

// Row bits of each character 0..127, bit 4 the leftmost pixel.
using GlyphBits = std::array<std::uint8_t, kGlyphHeight>;

// Packs each row into the low 5 bits of a byte. The row ".###." sets bits 3, 2 and 1, giving 8 + 4
// + 2 = 14. DrawText undoes this with the same shift, so the two must change together.
constexpr GlyphBits BitsOf(const GlyphArt& art) {
  GlyphBits bits{};
  for (int r = 0; r < kGlyphHeight; ++r) {
    for (int c = 0; c < kGlyphWidth; ++c) {
      if (art.rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] == '#') {
        bits[static_cast<std::size_t>(r)] |= static_cast<std::uint8_t>(1u << (kGlyphWidth - 1 - c));
      }
    }
  }
  return bits;
}

constexpr std::array<GlyphBits, 128> MakeFont() {
  std::array<GlyphBits, 128> font{};
  // The box goes in everywhere first, so that codes the art does not cover keep it; the loop below
  // overwrites the rest.
  for (GlyphBits& glyph : font) glyph = BitsOf(kMissingGlyph);
  for (const GlyphArt& art : kGlyphArt) {
    font[static_cast<std::size_t>(art.character)] = BitsOf(art);
    if (art.character >= 'A' && art.character <= 'Z') {
      // A capital also fills its small letter's place: 'C' is 67, and 67 - 65 + 97 = 99 is 'c'. A
      // separate small-letter entry would therefore have to come after its capital in kGlyphArt.
      font[static_cast<std::size_t>(art.character - 'A' + 'a')] = BitsOf(art);
    }
  }
  return font;
}

constexpr std::array<GlyphBits, 128> kFont = MakeFont();

// Paints one glyph pixel as a scale x scale block with its top-left corner at (x, y). Each surface
// pixel is tested on its own, so a block across an edge keeps its visible part. A scale of 0 or
// less paints nothing.
void Plot(Surface& surface, int x, int y, int scale, ColourWord colour) {
  for (int dy = 0; dy < scale; ++dy) {
    for (int dx = 0; dx < scale; ++dx) {
      const int px = x + dx;
      const int py = y + dy;
      if (px >= 0 && py >= 0 && px < surface.width() && py < surface.height()) {
        surface.SetPixel(px, py, colour);
      }
    }
  }
}

}  // namespace

void DrawText(Surface& surface, int x, int y, std::string_view text, int scale, ColourWord colour) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Where char is signed, bytes from 0x80 up would be negative indices without this cast. They
    // take the box stored at 0x7F, so a UTF-8 character of three bytes shows as three boxes.
    const auto code = static_cast<unsigned char>(text[i]);
    const GlyphBits& glyph = code < 128 ? kFont[code] : kFont[0x7F];
    // With x = 10 and scale 3, the third character (i = 2) starts at 10 + 2 * 6 * 3 = 46. A
    // newline does not start a new row; it takes up a cell like any other character.
    const int left = x + static_cast<int>(i) * kGlyphAdvance * scale;
    for (int r = 0; r < kGlyphHeight; ++r) {
      for (int c = 0; c < kGlyphWidth; ++c) {
        if ((glyph[static_cast<std::size_t>(r)] >> (kGlyphWidth - 1 - c)) & 1u) {
          Plot(surface, left + c * scale, y + r * scale, scale, colour);
        }
      }
    }
  }
}

}  // namespace tramelle
