// Diagonal dither tile: along each row the threshold climbs in N equal steps,
// j * 255 / (N + 1) for j = 1..N, and starts again every N pixels; each row
// starts its climb N - 3 steps further on than the row above, so row y + 1
// carries the thresholds of row y moved three pixels to the right. Pixel
// (x, y) therefore uses j = ((x + (N - 3) * y) mod N) + 1.
//
// Reads the source; writes every pixel of the canvas, which has the source's
// size. Draws no random numbers and touches no matrix of the store. Pictures
// of a megapixel and more are rendered on several threads, in bands of rows;
// the result does not depend on the number of threads.
#pragma once

#include <memory>

#include "dither/row_band_renderer.h"
#include "dither/strength.h"
#include "matrix/level_counts.h"
#include "matrix/quantizer.h"
#include "surface/row_bands.h"
#include "surface/surface.h"

namespace tramelle {

struct DiagonalTileParams {
  int n;                            // the tile size, at least 4; the commands use 5 and 8
  Light light = Light::kSrgb;       // how each value is placed between its levels
  double strength = kFullStrength;  // see dither/strength.h
  int threads = kAutoThreads;       // kAutoThreads lets the picture's size choose
};

// The threshold of step i (0..n - 1) of the ramp: (i + 1) * 255 / (n + 1).
constexpr int DiagonalRampThreshold(int n, int i) { return (i + 1) * 255 / (n + 1); }

// The threshold that decides pixel (x, y) for the tile size n.
constexpr int DiagonalTileThresholdAt(int n, int x, int y) {
  return DiagonalRampThreshold(n, (x + (n - 3) * y) % n);
}

void RenderDiagonalTile(const Surface& source, Surface& canvas, const ChannelCounts& counts,
                        const DiagonalTileParams& params);

// The same render a band of rows at a time, in any order.
std::unique_ptr<RowBandRenderer> MakeDiagonalTileBands(const ChannelCounts& counts,
                                                       const DiagonalTileParams& params);

}  // namespace tramelle
