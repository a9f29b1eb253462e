/*
 * Fills the matrix store in one of several ways and renders by tiling it over the picture. The
 * commands differ in how they make their thresholds, then all end in TiledBands, which takes the
 * matrix and its extent from the program. They check the level boxes before writing the store,
 * because the read inside TiledBands comes too late to keep a refused command from changing it.
 */
#include <string>

#include "app/commands.h"
#include "app/control_ids.h"
#include "app/level_boxes.h"
#include "app/palette_program.h"
#include "base/utf.h"
#include "dither/tiled.h"
#include "matrix/generators.h"
#include "matrix/number_field.h"

namespace tramelle {
namespace {

constexpr int kThresholdScale = 255;

template <int N>
RendererOr ClusterDotBands(Program& program, const RankTable<N>& table) {
  if (Status s = CheckLevelBoxes(program.controls); !s.ok()) return s;
  program.MatrixHeight = N;
  program.MatrixWidth = N;
  CopyRankTable<N>(table, program.IndexMatrix);
  NormalizeMatrix(program.IndexMatrix, program.ThresholdMatrix, N, N, kThresholdScale);
  return TiledBands(program);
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

RendererOr TiledBands(Program& program) {
  if (Status s = ReadLevelCounts(program.controls, program.LevelCounts); !s.ok()) return s;
  if (program.ChosenPalette) {
    return PaletteBands(program,
                        std::make_shared<PatternThresholds>(TiledThresholds(
                            {program.ThresholdMatrix, program.MatrixWidth, program.MatrixHeight})));
  }
  const TiledParams params{
      .matrix = {program.ThresholdMatrix, program.MatrixWidth, program.MatrixHeight},
      .grey = {program.GreyMode != 0, program.GreenEmphasis},
      .light = LightOf(program),
      .strength = program.Strength};
  return MakeTiledBands(program.LevelCounts, params);
}

RendererOr OrderedDitherBands(Program& program, PictureExtent) {
  if (Status s = CheckLevelBoxes(program.controls); !s.ok()) return s;
  // The typed number is rounded to a usable size, not refused as RandomMatrixBands does.
  const int size = RoundMatrixSize(ParseNumberField(ReadBox(program.controls, kMatrixSizeBox)));
  program.MatrixWidth = size;
  program.MatrixHeight = size;
  BuildIndexMatrix(program.IndexMatrix, program.MatrixWidth, program.BayerBuffers);
  NormalizeMatrix(program.IndexMatrix, program.ThresholdMatrix, program.MatrixWidth,
                  program.MatrixHeight, kThresholdScale);
  return TiledBands(program);
}

RendererOr MonochromeDitherBands(Program& program, PictureExtent extent) {
  // OrderedDitherBands checks again, but GreenEmphasis changes before that call, so a refusal has
  // to come first.
  if (Status s = CheckLevelBoxes(program.controls); !s.ok()) return s;
  program.GreenEmphasis = program.controls.IsGreenEmphasisOn() ? 1 : 0;
  // Needed only while the renderer is made: TiledBands copies the mode into its parameters as a
  // bool, so it can go back to 0 before any row is rendered. The result is held in a variable so
  // that the reset also follows a refusal; otherwise later tiled commands would render in grey.
  program.GreyMode = 1;
  RendererOr renderer = OrderedDitherBands(program, extent);
  program.GreyMode = 0;
  return renderer;
}

RendererOr ClusterDot4Bands(Program& program, PictureExtent) {
  return ClusterDotBands<4>(program, kClusterDotMatrix4);
}

RendererOr ClusterDot8Bands(Program& program, PictureExtent) {
  return ClusterDotBands<8>(program, kClusterDotMatrix8);
}

RendererOr RandomMatrixBands(Program& program, PictureExtent) {
  // The text is kept beside the parsed number so that the refusal can show what was typed.
  const std::u16string size_text = ReadBox(program.controls, kMatrixSizeBox);
  const int size = ParseNumberField(size_text);
  if (!IsValidMatrixExtent(size)) return RefuseRandomMatrixSize(size_text);
  if (Status s = CheckLevelBoxes(program.controls); !s.ok()) return s;
  program.MatrixHeight = size;
  program.MatrixWidth = size;
  // Writes thresholds directly, with no ranks and no NormalizeMatrix step.
  FillRandomMatrix(program.ThresholdMatrix, size, size, kThresholdScale, 5, 5, 7, program.Random);
  return TiledBands(program);
}

}  // namespace tramelle
