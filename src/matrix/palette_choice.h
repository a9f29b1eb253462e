// Palettes made from a picture: its own distinct colours, or a few colours
// chosen to stand for all of them.
//
// ChoosePalette seeds its clusters in Oklab and refines them in linear
// light, the space the score (blurred PSNR in linear light) measures errors
// in. The picture's pixels (all of a picture up to 2^20 pixels, else every
// k-th in reading order with k the smallest step that leaves at most 2^20)
// are gathered in bins of their top six bits a channel, each bin as its
// pixels' mean in linear light and their count. The bins are split by median
// cut: the box whose colours lie farthest from their mean (the largest
// weighted sum of squared distances) is cut across its widest axis at its
// weighted median, until there are `count` boxes or no box holds two bins.
// The boxes' weighted means in linear light then seed k-means (Lloyd's
// iterations, weighted by pixel count, nearest by linear-light distance, the
// lower index on a tie) until no bin changes cluster or 48 iterations have
// run. This is done twice, once cutting in Oklab and once in linear light,
// and the clusters with the smaller weighted sum of squared linear-light
// distances are kept (Oklab's on a tie). The centres, as stored sRGB values,
// become the palette, darkest (lowest Oklab L) first; centres that come out
// as the same stored colour are kept once. Nothing is random: one picture
// and count give one palette.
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
