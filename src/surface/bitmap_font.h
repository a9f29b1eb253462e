// A tiny bitmap font for labels drawn into surfaces, so that the core needs
// no font of the system.
//
// Each glyph is 5 pixels wide and 7 high in a cell of 6 x 8 (a blank column
// on the right, a blank row below), magnified by a whole `scale`. It covers
// the space, digits, the ASCII letters (both cases drawn as capitals) and
// - = . , : ; / ( ) + _ % *; any other character is drawn as a hollow box.
// Pixels outside the surface are skipped.
#pragma once

#include <string_view>

#include "surface/surface.h"

namespace tramelle {

inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 7;
inline constexpr int kGlyphAdvance = 6;
inline constexpr int kGlyphLineHeight = 8;

// The width `text` takes at `scale` (the last glyph's blank column included).
constexpr int TextWidth(std::string_view text, int scale) {
  return static_cast<int>(text.size()) * kGlyphAdvance * scale;
}

// Draws `text` with its top-left corner at (x, y); only the glyphs' set
// pixels are written.
void DrawText(Surface& surface, int x, int y, std::string_view text, int scale, ColourWord colour);

}  // namespace tramelle
