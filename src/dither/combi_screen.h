// Supercell pattern dithering: a fixed
// pattern of 20 threshold levels that repeats every 20 pixels along a row and
// every 5 rows.
//
// The level of pixel (x, y) is k = CombiScreenIndex(x, y) + 4 * j with the
// offset j = (x + 2 * y) mod 5, carried along the row and from row to row the
// way the size-5 diagonal tile carries its ramp; its threshold is
// (k + 1) * 255 / 21, 12..242. Each run of 20 pixels along a row holds every
// level once.
//
// Reads the source; writes every pixel of the canvas, which has the source's
// size. Draws no random numbers and touches no matrix of the store. Pictures
// of a megapixel and more are rendered on several threads, in bands of rows;
// the result does not depend on the number of threads.
#pragma once

#include <memory>

#include "dither/row_band_renderer.h"
#include "dither/strength.h"
#include "matrix/combi_pattern.h"
#include "matrix/level_counts.h"
#include "matrix/quantizer.h"
#include "surface/row_bands.h"
#include "surface/surface.h"

namespace tramelle {

struct CombiScreenParams {
  Light light = Light::kSrgb;       // how each value is placed between its levels
  double strength = kFullStrength;  // see dither/strength.h
  int threads = kAutoThreads;       // kAutoThreads lets the picture's size choose
};

// The threshold that decides pixel (x, y), both non-negative.
constexpr int CombiScreenThresholdAt(int x, int y) {
  return CombiLevelThreshold(CombiScreenIndex(x, y) +
                             4 * ((x + kCombiRowStep * y) % kCombiOffsetPeriod));
}

void RenderCombiScreen(const Surface& source, Surface& canvas, const ChannelCounts& counts,
                       const CombiScreenParams& params = {});

// The same render a band of rows at a time, in any order.
std::unique_ptr<RowBandRenderer> MakeCombiScreenBands(const ChannelCounts& counts,
                                                      const CombiScreenParams& params = {});

}  // namespace tramelle
