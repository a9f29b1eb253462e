// White-noise dithering: a fresh random threshold for every pixel, the same
// for its three channels.
//
// Reads the source; writes every pixel of the canvas, which has the source's
// size. After seeding with 7 the pixels draw in raster order (rows from the
// top, each left to right), one draw each, so the k-th draw belongs to pixel
// (k mod width, k / width). Thresholds are 10..244. No matrix of the store is
// read or written. Pictures of a megapixel and more are rendered on several
// threads, in bands of rows, each band starting from the state its first
// pixel's draw follows; the result does not depend on the number of threads.
#pragma once

#include <memory>

#include "dither/internal/scaled_draws.h"
#include "dither/row_band_renderer.h"
#include "dither/strength.h"
#include "matrix/level_counts.h"
#include "matrix/quantizer.h"
#include "matrix/random_source.h"
#include "surface/row_bands.h"
#include "surface/surface.h"

namespace tramelle {

inline constexpr int kWhiteNoiseLow = 10;
inline constexpr int kWhiteNoiseSpan = 235;

// The threshold of a draw r (0..32767): trunc(r / 32768.0 * 235 + 10), which
// equals 10 + (r * 235) / 32768.
constexpr int WhiteNoiseThreshold(int r) {
  return static_cast<int>(r / 32768.0 * kWhiteNoiseSpan + kWhiteNoiseLow);
}

// The threshold of pixel (x, y) of a picture `width` pixels wide, as a run
// draws it: the draw numbered y * width + x after seeding with 7.
int WhiteNoiseThresholdAt(int x, int y, int width);

namespace detail {

// The thresholds are draws scaled by 235 from 10.
inline constexpr DrawScale kWhiteNoiseScale{kWhiteNoiseSpan, kWhiteNoiseLow};

}  // namespace detail

// The run seeds `random` with 7 and draws one number per pixel; afterwards
// `random` stands where one draw after another would have left it.
struct WhiteNoiseParams {
  RandomSource& random;
  Light light = Light::kSrgb;       // how each value is placed between its levels
  double strength = kFullStrength;  // see dither/strength.h
  int threads = kAutoThreads;       // kAutoThreads lets the picture's size choose
};

void RenderWhiteNoise(const Surface& source, Surface& canvas, const ChannelCounts& counts,
                      const WhiteNoiseParams& params);

// The same render of a width x height picture a band of rows at a time, in
// any order. `random` is left at once where the whole render leaves it.
std::unique_ptr<RowBandRenderer> MakeWhiteNoiseBands(int width, int height,
                                                     const ChannelCounts& counts,
                                                     const WhiteNoiseParams& params);

}  // namespace tramelle
