#include "app/commands.h"
#include "app/level_boxes.h"
#include "matrix/blue_noise.h"

namespace tramelle {
namespace {

constexpr int kThresholdScale = 255;

Status RunBlueNoise(Program& program, int edge) {
  if (Status s = CheckLevelBoxes(program.controls); !s.ok()) return s;
  program.MatrixWidth = edge;
  program.MatrixHeight = edge;
  CopyBlueNoiseRanks(edge, program.IndexMatrix);
  NormalizeMatrix(program.IndexMatrix, program.ThresholdMatrix, edge, edge, kThresholdScale);
  if (Status s = DitherTiled(program); !s.ok()) return s;
  program.controls.RequestRepaint();
  return Status::Ok();
}

}  // namespace

Status RunBlueNoise16(Program& program) { return RunBlueNoise(program, 16); }
Status RunBlueNoise32(Program& program) { return RunBlueNoise(program, 32); }
Status RunBlueNoise64(Program& program) { return RunBlueNoise(program, 64); }

}  // namespace tramelle
