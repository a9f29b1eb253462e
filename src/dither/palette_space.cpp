/*
 * Converts a palette into parallel arrays, one slot per entry in palette order, and answers
 * distance and range questions from them. The constructor fills the arrays and the linear box in
 * one pass, and nothing changes them afterwards. The picture renderer calls Nearest on the shared,
 * read-only space from each band.
 */
#include "dither/palette_space.h"

#include <algorithm>
#include <cassert>
#include <cstddef>

namespace tramelle {

PaletteSpace::PaletteSpace(const Palette& palette) {
  // The bounds start inverted so that the first entry sets both. ClampToBox therefore needs a
  // palette with at least one entry, as std::clamp requires low <= high.
  low_ = {1, 1, 1};
  high_ = {0, 0, 0};
  for (const PaletteEntry& entry : palette.entries()) {
    written_.push_back(entry.written);
    shown_.push_back(entry.shown);
    const LinearRgb linear = LinearOfColour(entry.shown);
    linear_.push_back(linear);
    const Oklab lab = OklabOf(linear);
    l_.push_back(lab.l);
    a_.push_back(lab.a);
    b_.push_back(lab.b);
    low_ = {std::min(low_.r, linear.r), std::min(low_.g, linear.g), std::min(low_.b, linear.b)};
    high_ = {std::max(high_.r, linear.r), std::max(high_.g, linear.g), std::max(high_.b, linear.b)};
  }
}

int PaletteSpace::Nearest(const Oklab& c) const {
  int best = 0;
  float best_distance = 1e30f;
  const std::size_t n = l_.size();
  // Squared distances order the entries as true distances would, without a root. The strict
  // comparison keeps the earlier entry: 0.04, 0.01, 0.01 gives index 1.
  for (std::size_t k = 0; k < n; ++k) {
    const float dl = l_[k] - c.l;
    const float da = a_[k] - c.a;
    const float db = b_[k] - c.b;
    const float d = dl * dl + da * da + db * db;
    if (d < best_distance) {
      best_distance = d;
      best = static_cast<int>(k);
    }
  }
  return best;
}

LinearRgb PaletteSpace::ClampToBox(const LinearRgb& c) const {
  return {std::clamp(c.r, low_.r, high_.r), std::clamp(c.g, low_.g, high_.g),
          std::clamp(c.b, low_.b, high_.b)};
}

void RenderPaletteNearest(const Surface& source, Surface& canvas, const PaletteSpace& palette,
                          int threads) {
  assert(source.SameSize(canvas));
  const int bands = detail::BandCount(source.pixel_count(), source.height(), threads);
  const auto width = static_cast<std::size_t>(source.width());
  detail::RenderInBands(source.height(), bands, [&](int first_row, int end_row) {
    // Neighbouring pixels often share a colour: the last one's answer is kept.
    ColourWord last_in = 0;
    // Must be the answer for last_in's starting value, since a band that opens with colour 0 skips
    // the lookup.
    ColourWord last_out = palette.written(palette.Nearest(OklabOfColour(0)));
    for (int y = first_row; y < end_row; ++y) {
      const auto in = source.Row(y);
      const auto out = canvas.Row(y);
      for (std::size_t x = 0; x < width; ++x) {
        if (in[x] != last_in) {
          last_in = in[x];
          last_out = palette.written(palette.Nearest(OklabOfColour(in[x])));
        }
        out[x] = last_out;
      }
    }
  });
}

}  // namespace tramelle
