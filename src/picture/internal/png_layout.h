// How a canvas is stored in a PNG file: the smallest exact form.
//
// Dithering leaves few colours, so most canvases fit a palette of at most
// 256 entries, stored at 1, 2, 4 or 8 bits a pixel by the palette's size; a
// canvas of greys that a 1-, 2- or 4-bit grey scale holds exactly is stored
// as grey when that is no wider (it needs no palette chunk). Anything else
// is 8-bit RGB, or RGBA when there is an alpha plane.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "surface/surface.h"

namespace tramelle::detail {

// The colours of a canvas, up to 256, each with its palette index.
class ColourIndex {
 public:
  // Adds `colour`, seen at pixel number `position` (counted row by row);
  // a colour seen before keeps the earlier position. False once a 257th
  // colour is seen; the index is then full() and of no use but to say so.
  bool Add(ColourWord colour, std::uint64_t position);
  // Adds the colours of `pixels`, which start at pixel number `first`;
  // false once a 257th colour is seen.
  bool AddAll(std::span<const ColourWord> pixels, std::uint64_t first = 0);
  // Adds the colours of `other` at their positions there.
  bool AddAll(const ColourIndex& other);
  // The colours of a palette in its order, colour k at index k; a colour
  // listed again is found at its first index. At most 256 colours.
  static ColourIndex OfPalette(std::span<const ColourWord> palette);
  bool full() const { return full_; }
  // Numbers the colours in the order they first appear on the canvas,
  // whatever order the rows came in: the file then depends on the canvas
  // alone, and the palette is in ImageMagick's order (see PngLayout).
  void Sort();
  // The index of `colour`, or -1 when it was never added.
  int Find(ColourWord colour) const;
  const std::vector<ColourWord>& colours() const { return colours_; }

 private:
  static constexpr std::size_t kSlots = 1024;  // a power of two, 4 x 256
  static std::size_t SlotOf(ColourWord colour) {
    return (colour * 0x9E3779B1u >> 22) & (kSlots - 1);
  }
  std::array<std::uint32_t, kSlots> keys_{};  // colour + 1, 0 when the slot is free
  std::array<std::uint8_t, kSlots> indices_{};
  std::vector<ColourWord> colours_;
  std::vector<std::uint64_t> positions_;  // where each of colours_ was first seen
  bool full_ = false;
};

struct PngLayout {
  enum class Kind { kRgb, kRgba, kPalette, kGrey };
  Kind kind = Kind::kRgb;
  int bit_depth = 8;
  // kPalette: the palette in index order. Where the colours a canvas may
  // hold are known before it is rendered (a palette, or a grid of levels:
  // PngLayoutWithPalette, PngLayoutOnGrid) it is in their order, so that
  // the file can be written as the rows are rendered; else in the order in
  // which the colours first appear, row by row, which is ImageMagick's
  // order. A relabelling of the indices keeps every match a compressor
  // finds, so either order gives a stream of about the same size.
  // kGrey: the colours of the canvas, for the samples' check.
  ColourIndex index;
};

// Whether `a` and `b` write a canvas's pixels as the same bytes.
bool SameLayout(const PngLayout& a, const PngLayout& b);

// The layout for `picture`, with an alpha plane or without.
PngLayout ChoosePngLayout(const Surface& picture, bool has_alpha);
// The layout for a canvas without alpha whose colours are those of `index`
// (RGB when it is full): what ChoosePngLayout gives for it, for a canvas
// whose colours were gathered a few rows at a time.
PngLayout PngLayoutOfColours(ColourIndex index);
// With `palette` (at most 256 colours) as the file's palette, entry k at
// index k, used or not, when every colour of `index` is in it; else, or for
// an empty palette, PngLayoutOfColours(index).
PngLayout PngLayoutWithPalette(ColourIndex index, std::span<const ColourWord> palette);

// The layout of a canvas without alpha whose colours are those of `used`
// when each pixel is drawn from `grid` (a grid of levels in its order, at
// most 256 colours, level_grid.h). Grey, when a grey scale holds `used` in
// no more bits than a palette would (as PngLayoutOfColours); else a palette
// in the grid's order at the fewest bits `used` needs: the whole grid when
// it needs as many bits, so that a file can be begun before its colours are
// known, and only the used colours when they fit in fewer. When some colour
// of `used` is not in `grid`, or `grid` is empty, PngLayoutOfColours(used).
PngLayout PngLayoutOnGrid(ColourIndex used, std::span<const ColourWord> grid);

// One row in a kPalette or kGrey layout, packed most significant bits first
// into `out`, which holds (width * bit_depth + 7) / 8 bytes. False, and
// `out` of no use, when the row holds a colour the layout lacks: a row is
// never written with another colour in its place. With `used`, marks the
// index (into layout.index) of every colour the row holds.
[[nodiscard]] bool PackPngRow(std::span<const ColourWord> row, const PngLayout& layout,
                              std::uint8_t* out, std::array<bool, 256>* used = nullptr);

}  // namespace tramelle::detail
