// Random supercell selection: the picture is cut into size x size tiles, and
// every tile is dithered with one candidate matrix drawn at random from a
// small built-in set.
//
// Reads the source and the candidates' thresholds (0..255, size x size corner
// of each); writes every pixel of the canvas, which has the source's size.
// Tiles run row of tiles by row of tiles from the top-left corner, and each
// tile takes one draw before any of its pixels, also a tile cut short by the
// right or bottom edge; the choice is (r * count) / 32768 after seeding with
// 7. The store's IndexMatrix and ThresholdMatrix are never written: the
// thresholds live in a store of the run's own. Pictures of a megapixel and
// more are rendered on several threads, in bands of rows of tiles, each band
// starting from the state its first tile's draw follows; the result does not
// depend on the number of threads.
#pragma once

#include <array>
#include <memory>
#include <span>

#include "dither/row_band_renderer.h"
#include "dither/strength.h"
#include "matrix/level_counts.h"
#include "matrix/matrix_store.h"
#include "matrix/quantizer.h"
#include "matrix/random_source.h"
#include "surface/row_bands.h"
#include "surface/surface.h"

namespace tramelle {

inline constexpr int kMaxSupercellCandidates = 6;

// The rank matrices of both sets in the 64x64 form, candidate k at [k]; only
// the size x size corner is non-zero. Candidate 1 of the 3x3 set holds rank 3
// twice and no rank 2, and is used that way; the others are permutations.
extern const std::array<Matrix64, 6> kSupercellMatrices3;
extern const std::array<Matrix64, 4> kSupercellMatrices2;

namespace detail {

// The candidate of a draw r (0..32767): trunc(r / 32768.0 * count).
constexpr int CandidateOfDraw(int r, int count) { return static_cast<int>(r / 32768.0 * count); }

}  // namespace detail

// `candidates` are threshold matrices (1..6 of them); size is 1..64. The
// run seeds `random` with 7 and draws one number per tile; afterwards
// `random` stands where one draw after another would have left it.
struct SupercellSelectParams {
  std::span<const Matrix64> candidates;
  int size;
  RandomSource& random;
  Light light = Light::kSrgb;       // how each value is placed between its levels
  double strength = kFullStrength;  // see dither/strength.h
  int threads = kAutoThreads;       // kAutoThreads lets the picture's size choose
};

// Which of `count` candidates the tile holding pixel (x, y) draws, in a
// picture `width` pixels wide cut into size x size tiles: the draw numbered
// by the tile's place in the row-by-row order, after seeding with 7.
int SupercellSelectCandidateAt(int count, int size, int width, int x, int y);

void RenderSupercellSelect(const Surface& source, Surface& canvas, const ChannelCounts& counts,
                           const SupercellSelectParams& params);

// The same render of a width x height picture a band of rows at a time, in
// any order; bands need not follow the rows of tiles. The renderer keeps its
// own copy of the candidates, and `random` is left at once where the whole
// render leaves it.
std::unique_ptr<RowBandRenderer> MakeSupercellSelectBands(int width, int height,
                                                          const ChannelCounts& counts,
                                                          const SupercellSelectParams& params);

}  // namespace tramelle
