// The adaptive filter of PNG rows of 8-bit samples: each row is sent with
// the one of the five filters whose bytes, read as signed, sum to the least
// magnitude (the first such in the order none, sub, up, average, Paeth),
// which is how libpng chooses by default; filters that would look at a
// neighbour a picture of one row or one column lacks are not tried.
//
// A row's choice depends on it and the row above alone, so rows are
// filtered on every core and come out the same on any number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "surface/surface.h"

namespace tramelle::detail {

struct PngFilterShape {
  std::size_t pixel_bytes = 3;
  bool up = true;    // a row above may be used: the picture has more than one row
  bool left = true;  // a pixel to the left may be used: it has more than one column
};

// Writes the filter byte and `row` filtered to out[0 .. row.size()], with
// `above` the row above it (zeros above the first).
void FilterPngRow(std::span<const std::uint8_t> row, std::span<const std::uint8_t> above,
                  const PngFilterShape& shape, std::uint8_t* out);

// Full-colour rows as a PNG writer sends them to deflate: R, G, B (and the
// alpha byte when there is alpha) a pixel, each row filtered.
class FilteredColourRows {
 public:
  FilteredColourRows(int width, int height, bool alpha);

  // Appends the filtered bytes of `count` rows of `pixels`, next below the
  // rows before; `alpha`, when there is alpha, holds their alpha bytes, a
  // byte a pixel.
  void Filter(std::span<const ColourWord> pixels, std::span<const std::uint8_t> alpha, int count,
              std::vector<std::uint8_t>& out);

 private:
  std::size_t width_;
  PngFilterShape shape_;
  std::vector<std::uint8_t> above_;    // the last row filtered, unfiltered
  std::vector<std::uint8_t> samples_;  // the rows being filtered, unfiltered
};

}  // namespace tramelle::detail
