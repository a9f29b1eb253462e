// Palettes made from a picture: its own distinct colours, or a few colours
// chosen to stand for all of them.
//
// ChoosePalette works in Oklab (oklab.h). The picture's colours, each with
// the number of pixels that have it (every pixel of a picture up to 2^20
// pixels, else every k-th pixel in reading order with k the smallest step
// that leaves at most 2^20), are split by median cut: the box of colours
// whose pixels lie farthest from their mean (the largest weighted sum of
// squared Oklab distances) is cut across its widest axis at its weighted
// median, until there are `count` boxes or no box holds two colours. The
// boxes' weighted means then seed k-means (Lloyd's iterations, weighted by
// pixel count, nearest by Oklab distance, the lower index on a tie) until no
// colour changes cluster or 24 iterations have run. The centres, turned to
// stored sRGB values, become the palette, darkest (lowest Oklab L) first;
// centres that come out as the same stored colour are kept once. Nothing is
// random: one picture and count give one palette.
#pragma once

#include <string_view>

#include "base/status_or.h"
#include "matrix/palette.h"
#include "surface/surface.h"

namespace tramelle {

inline constexpr int kMinChosenColours = 2;
inline constexpr int kMaxChosenColours = 256;

// The picture's distinct colours in reading order (rows from the top, each
// from the left), each once; refused above 256, naming `source`.
StatusOr<Palette> DistinctColourPalette(const Surface& picture, std::string_view source);

// At most `count` colours for the picture, as above; fewer when the picture
// has fewer distinct colours. Refused for a count outside 2..256.
StatusOr<Palette> ChoosePalette(const Surface& picture, int count);

}  // namespace tramelle
