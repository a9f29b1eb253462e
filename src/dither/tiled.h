// Tiled threshold dithering: one matrix of thresholds laid over the picture
// edge to edge from the top-left corner; pixel (x, y) is decided with element
// (x mod width, y mod height) for all three channels.
//
// Reads the source and the width x height corner of the thresholds (0..255);
// writes every pixel of the canvas, which has the source's size. Tiles cut by
// the right or bottom edge use the part of the matrix that fits. Pictures of
// a megapixel and more are rendered on several threads, in bands of rows;
// the result does not depend on the number of threads.
#pragma once

#include <memory>

#include "dither/internal/row_decider.h"
#include "dither/row_band_renderer.h"
#include "dither/strength.h"
#include "matrix/level_counts.h"
#include "matrix/matrix_store.h"
#include "surface/row_bands.h"
#include "surface/surface.h"

namespace tramelle {

struct TiledMatrix {
  const Matrix64& thresholds;
  int width;   // 1..64
  int height;  // 1..64
};

// In grey mode each pixel's three channels become its grey value first
// (GreyLevel with `green_emphasis`), each still decided with its own table.
struct GreyOption {
  bool enabled = false;
  int green_emphasis = 0;
};

// A threshold outside 0..255 is decided as exactly, only slower.
struct TiledParams {
  TiledMatrix matrix;
  GreyOption grey{};
  Light light = Light::kSrgb;       // how each value is placed between its levels
  double strength = kFullStrength;  // see dither/strength.h
  int threads = kAutoThreads;       // kAutoThreads lets the picture's size choose
};

// The threshold that decides pixel (x, y): element (x mod width, y mod height).
inline int TiledThresholdAt(const TiledMatrix& matrix, int x, int y) {
  return matrix
      .thresholds[static_cast<std::size_t>((x % matrix.width) * kMatrixEdge + y % matrix.height)];
}

void RenderTiled(const Surface& source, Surface& canvas, const ChannelCounts& counts,
                 const TiledParams& params);

// The same render a band of rows at a time, in any order; the renderer keeps
// its own copy of the thresholds.
std::unique_ptr<RowBandRenderer> MakeTiledBands(const ChannelCounts& counts,
                                                const TiledParams& params);

namespace detail {

// RenderTiled with a chosen row kernel, which must be available.
void RenderTiledWith(InstructionSet kernel, const Surface& source, Surface& canvas,
                     const ChannelCounts& counts, const TiledParams& params);

}  // namespace detail

}  // namespace tramelle
