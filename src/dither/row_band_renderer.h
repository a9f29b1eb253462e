// Rendering a picture a band of rows at a time: the one form of every method
// that decides a pixel from its position and inputs alone, run over a
// picture held whole in bands on several threads, and over a picture that is
// never held whole as its rows are read (app/band_runner.h).
//
// A band is `rows` consecutive picture rows from `first_row` on, each as wide
// as the picture, held one after another: picture row first_row + k at
// k * width of both `in` and `out`. A renderer decides every pixel of a band
// exactly as its method's whole-picture render decides that pixel, whatever
// the bands' sizes: the periodic methods read the pattern row of the band's
// absolute rows, the random ones jump ahead to the state of the band's first
// draw, and the smoothed field carries what its last row hands down.
#pragma once

#include <cstddef>
#include <span>

#include "surface/row_bands.h"
#include "surface/surface.h"

namespace tramelle {

class RowBandRenderer {
 public:
  virtual ~RowBandRenderer() = default;

  // True: bands may come in any order, several on different threads at
  // once. False: one at a time, in order from row 0, each band starting at
  // the row after the last one's end.
  virtual bool AnyOrder() const = 0;

  // `in` and `out` hold rows * width pixels.
  virtual void RenderBand(int first_row, int rows, std::span<const ColourWord> in,
                          std::span<ColourWord> out) = 0;

  // Makes the renderer as it was made, so that the picture can be rendered
  // again from row 0; one whose bands come in any order holds nothing to
  // forget.
  virtual void Rewind() {}
};

namespace detail {

// Renders the whole of `source` onto `canvas` (of its size) with an
// any-order renderer, in `bands` bands of rows, each on its own thread.
inline void RenderSurfaceInBands(RowBandRenderer& renderer, const Surface& source, Surface& canvas,
                                 int bands) {
  const auto width = static_cast<std::size_t>(source.width());
  RenderInBands(source.height(), bands, [&](int first_row, int end_row) {
    const std::size_t first = static_cast<std::size_t>(first_row) * width;
    const std::size_t count = static_cast<std::size_t>(end_row - first_row) * width;
    renderer.RenderBand(first_row, end_row - first_row, source.Pixels().subspan(first, count),
                        canvas.Pixels().subspan(first, count));
  });
}

}  // namespace detail
}  // namespace tramelle
