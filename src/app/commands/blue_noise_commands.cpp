/*
 * Copies the blue-noise ranks of one edge into the matrix store, normalises them into thresholds
 * and leaves the renderer to TiledBands.
 */
#include "app/commands.h"
#include "app/level_boxes.h"
#include "matrix/blue_noise.h"

namespace tramelle {
namespace {

constexpr int kThresholdScale = 255;

RendererOr BlueNoiseBands(Program& program, int edge) {
  // Checked before the store is written, so a refused level box leaves the previous matrix and its
  // extent in place.
  if (Status s = CheckLevelBoxes(program.controls); !s.ok()) return s;
  program.MatrixWidth = edge;
  program.MatrixHeight = edge;
  CopyBlueNoiseRanks(edge, program.IndexMatrix);
  NormalizeMatrix(program.IndexMatrix, program.ThresholdMatrix, edge, edge, kThresholdScale);
  return TiledBands(program);
}

}  // namespace

RendererOr BlueNoise16Bands(Program& program, PictureExtent) { return BlueNoiseBands(program, 16); }
RendererOr BlueNoise32Bands(Program& program, PictureExtent) { return BlueNoiseBands(program, 32); }
RendererOr BlueNoise64Bands(Program& program, PictureExtent) { return BlueNoiseBands(program, 64); }

}  // namespace tramelle
