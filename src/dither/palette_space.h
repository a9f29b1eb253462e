// A palette's shown colours in the spaces the palette methods work in:
// linear light for means and errors, Oklab for distances (matrix/oklab.h).
//
// Nearest: the entry whose shown colour is nearest in Oklab, the lowest
// index on a tie. The box: per channel, the lowest and highest linear value
// of the shown colours; colours inside the palette's hull lie in it.
#pragma once

#include <span>
#include <vector>

#include "matrix/oklab.h"
#include "matrix/palette.h"
#include "surface/row_bands.h"
#include "surface/surface.h"

namespace tramelle {

class PaletteSpace {
 public:
  explicit PaletteSpace(const Palette& palette);

  int size() const { return static_cast<int>(written_.size()); }
  ColourWord written(int k) const { return written_[Index(k)]; }
  ColourWord shown(int k) const { return shown_[Index(k)]; }
  const LinearRgb& linear(int k) const { return linear_[Index(k)]; }
  Oklab oklab(int k) const { return {l_[Index(k)], a_[Index(k)], b_[Index(k)]}; }
  const LinearRgb& low() const { return low_; }
  const LinearRgb& high() const { return high_; }

  int Nearest(const Oklab& c) const;
  LinearRgb ClampToBox(const LinearRgb& c) const;

 private:
  static std::size_t Index(int k) { return static_cast<std::size_t>(k); }

  std::vector<ColourWord> written_;
  std::vector<ColourWord> shown_;
  std::vector<LinearRgb> linear_;
  // Oklab by component, so that Nearest runs over plain arrays.
  std::vector<float> l_;
  std::vector<float> a_;
  std::vector<float> b_;
  LinearRgb low_;
  LinearRgb high_;
};

// Every pixel of `canvas` (the source's size) becomes the written colour of
// the entry nearest to the source pixel's colour: the palette without
// dithering. Large pictures go in bands on several threads; the result does
// not depend on their number.
void RenderPaletteNearest(const Surface& source, Surface& canvas, const PaletteSpace& palette,
                          int threads = kAutoThreads);

}  // namespace tramelle
