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

#include "app/program.h"
#include "app/status.h"
#include "dither/row_decider.h"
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

// `threads` fixes the number of threads; kAutoThreads lets the picture's size
// choose. A threshold outside 0..255 is decided as exactly, only slower.
void RenderTiled(const Surface& source, Surface& canvas, const ChannelCounts& counts,
                 const TiledMatrix& matrix, GreyOption grey = {}, int threads = kAutoThreads);

// Reads the level counts and renders with the store's ThresholdMatrix over
// MatrixWidth x MatrixHeight, in grey while GreyMode is set. Does not repaint.
Status DitherTiled(Program& program);

// Command 6001: the matrix of the typed size, rounded (Bayer 2..64, fixed 3x3
// or 6x6), normalised into ThresholdMatrix.
Status RunOrderedDither(Program& program);
// Command 6002: as 6001 on the grey picture, with the grey formula the radio
// buttons choose; the choice stays in GreenEmphasis.
Status RunMonochromeDither(Program& program);
// Commands 6004 and 6005: the fixed cluster-dot matrices, normalised.
Status RunClusterDot4(Program& program);
Status RunClusterDot8(Program& program);
// Command 6006: random thresholds 5..249 of the typed size, unrounded (1..64);
// IndexMatrix stays as it was.
Status RunRandomMatrixDither(Program& program);

namespace detail {

// RenderTiled with a chosen row kernel, which must be available.
void RenderTiledWith(RowKernel kernel, const Surface& source, Surface& canvas,
                     const ChannelCounts& counts, const TiledMatrix& matrix, GreyOption grey,
                     int threads);

}  // namespace detail

}  // namespace tramelle
