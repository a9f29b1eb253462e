#include <string>

#include "app/commands.h"
#include "app/control_ids.h"
#include "app/level_boxes.h"
#include "base/utf.h"
#include "dither/tiled.h"
#include "matrix/generators.h"
#include "matrix/number_field.h"

namespace tramelle {
namespace {

constexpr int kThresholdScale = 255;

Status RenderWithStore(Program& program) {
  if (Status s = DitherTiled(program); !s.ok()) return s;
  program.controls.RequestRepaint();
  return Status::Ok();
}

template <int N>
Status RunClusterDot(Program& program, const RankTable<N>& table) {
  if (Status s = CheckLevelBoxes(program.controls); !s.ok()) return s;
  program.MatrixHeight = N;
  program.MatrixWidth = N;
  CopyRankTable<N>(table, program.IndexMatrix);
  NormalizeMatrix(program.IndexMatrix, program.ThresholdMatrix, N, N, kThresholdScale);
  return RenderWithStore(program);
}

Status RefuseRandomMatrixSize(const std::u16string& text) {
  const std::string shown = ToUtf8(text);
  return Status::Refused(
      "matrix size box (4003) holds \"" + shown +
          "\": the random matrix (Ordered) needs a size from 1 to 64",
      "正方行列サイズ「" + shown +
          "」は使えません。Ordered(ランダム行列)のサイズは1～64で指定してください。");
}

}  // namespace

Status DitherTiled(Program& program) {
  if (Status s = ReadLevelCounts(program.controls, program.LevelCounts); !s.ok()) return s;
  const TiledParams params{
      .matrix = {program.ThresholdMatrix, program.MatrixWidth, program.MatrixHeight},
      .grey = {program.GreyMode != 0, program.GreenEmphasis},
      .light = LightOf(program),
      .strength = program.Strength};
  if (program.band_request != nullptr) {
    program.band_request->renderer = MakeTiledBands(program.LevelCounts, params);
    return Status::Ok();
  }
  RenderTiled(program.SourceSurface, program.CanvasSurface, program.LevelCounts, params);
  return Status::Ok();
}

Status RunOrderedDither(Program& program) {
  if (Status s = CheckLevelBoxes(program.controls); !s.ok()) return s;
  const int size = RoundMatrixSize(ParseNumberField(ReadBox(program.controls, kMatrixSizeBox)));
  program.MatrixWidth = size;
  program.MatrixHeight = size;
  BuildIndexMatrix(program.IndexMatrix, program.MatrixWidth, program.BayerBuffers);
  NormalizeMatrix(program.IndexMatrix, program.ThresholdMatrix, program.MatrixWidth,
                  program.MatrixHeight, kThresholdScale);
  return RenderWithStore(program);
}

Status RunMonochromeDither(Program& program) {
  if (Status s = CheckLevelBoxes(program.controls); !s.ok()) return s;
  program.GreenEmphasis = program.controls.IsGreenEmphasisOn() ? 1 : 0;
  program.GreyMode = 1;
  Status status = RunOrderedDither(program);
  program.GreyMode = 0;
  return status;
}

Status RunClusterDot4(Program& program) { return RunClusterDot<4>(program, kClusterDotMatrix4); }

Status RunClusterDot8(Program& program) { return RunClusterDot<8>(program, kClusterDotMatrix8); }

Status RunRandomMatrixDither(Program& program) {
  const std::u16string size_text = ReadBox(program.controls, kMatrixSizeBox);
  const int size = ParseNumberField(size_text);
  if (!IsValidMatrixExtent(size)) return RefuseRandomMatrixSize(size_text);
  if (Status s = CheckLevelBoxes(program.controls); !s.ok()) return s;
  program.MatrixHeight = size;
  program.MatrixWidth = size;
  FillRandomMatrix(program.ThresholdMatrix, size, size, kThresholdScale, 5, 5, 7, program.Random);
  return RenderWithStore(program);
}

}  // namespace tramelle
