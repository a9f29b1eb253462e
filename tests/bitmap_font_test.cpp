/*
 * Checks DrawText by drawing short strings on small surfaces and comparing the pixels, mostly as
 * text pictures, with the expected glyph shapes, scaling and clipping.
 */
#include "surface/bitmap_font.h"

#include <gtest/gtest.h>

#include <string>

namespace tramelle {
namespace {

// Fresh surfaces must not start filled with this value, or untouched pixels would read as ink too.
constexpr ColourWord kInk = 0x00000000u;

// The surface as rows of '#' (ink) and '.' (anything else).
std::string Art(const Surface& s) {
  std::string art;
  for (int y = 0; y < s.height(); ++y) {
    for (int x = 0; x < s.width(); ++x) art += s.Pixel(x, y) == kInk ? '#' : '.';
    art += '\n';
  }
  return art;
}

TEST(BitmapFontTest, DrawsGlyphsInTheirCells) {
  Surface s(12, 8);
  DrawText(s, 0, 0, "1=", 1, kInk);
  EXPECT_EQ(Art(s),
            "..#.........\n"
            ".##.........\n"
            "..#...#####.\n"
            "..#.........\n"
            "..#...#####.\n"
            "..#.........\n"
            ".###........\n"
            "............\n");
}

TEST(BitmapFontTest, ScalesDrawsCapitalsAndBoxesUnknownCharacters) {
  Surface lower(6, 7), upper(6, 7);
  DrawText(lower, 0, 0, "k", 1, kInk);
  DrawText(upper, 0, 0, "K", 1, kInk);
  EXPECT_EQ(lower, upper);

  Surface box(5, 7);
  DrawText(box, 0, 0, "\x7f", 1, kInk);
  EXPECT_EQ(Art(box), "#####\n#...#\n#...#\n#...#\n#...#\n#...#\n#####\n");

  Surface big(10, 14);
  DrawText(big, 0, 0, "-", 2, kInk);
  // Each row of Art is 11 characters, 10 pixels and a line feed; at scale 2 the dash's glyph row 3
  // fills pixel rows 6 and 7.
  EXPECT_EQ(Art(big).substr(6 * 11, 2 * 11), "##########\n##########\n");
  // 2 characters * 6 columns a cell * scale 2.
  EXPECT_EQ(TextWidth("ab", 2), 24);
}

TEST(BitmapFontTest, SkipsPixelsOutsideTheSurface) {
  Surface s(3, 3);
  // Starts left of and above the surface and runs past its right and bottom edges.
  DrawText(s, -2, -4, "8%", 3, kInk);
  DrawText(s, 2, 2, "W", 1, kInk);
  EXPECT_EQ(s.Pixel(2, 2), kInk);  // the top-left pixel of W
}

}  // namespace
}  // namespace tramelle
