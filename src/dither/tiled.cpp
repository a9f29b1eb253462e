#include "dither/tiled.h"

#include <array>
#include <cassert>
#include <cstddef>

#include "app/control_ids.h"
#include "app/utf.h"
#include "matrix/generators.h"
#include "matrix/number_field.h"
#include "surface/grey.h"

namespace tramelle {
namespace {

constexpr int kThresholdScale = 255;

// The thresholds of one tile row, element (i, j) for i = 0..width-1.
std::array<std::int32_t, kMatrixEdge> ThresholdRow(const TiledMatrix& matrix, int j) {
  std::array<std::int32_t, kMatrixEdge> row{};
  for (int i = 0; i < matrix.width; ++i) row[static_cast<std::size_t>(i)] = matrix.thresholds[CellIndex(i, j)];
  return row;
}

ColourWord DecidePixel(const ColourTables& tables, ColourWord c, int threshold, GreyOption grey) {
  int red = RedOf(c);
  int green = GreenOf(c);
  int blue = BlueOf(c);
  if (grey.enabled) red = green = blue = GreyLevel(c, grey.green_emphasis);
  return PackColour(tables.red.Decide(red, threshold), tables.green.Decide(green, threshold),
                    tables.blue.Decide(blue, threshold));
}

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
      "正方行列サイズ「" + shown + "」は使えません。Ordered(ランダム行列)のサイズは1～64で指定してください。");
}

}  // namespace

void RenderTiled(const Surface& source, Surface& canvas, const ColourTables& tables,
                 const TiledMatrix& matrix, GreyOption grey) {
  assert(source.SameSize(canvas));
  assert(IsValidMatrixExtent(matrix.width) && IsValidMatrixExtent(matrix.height));
  for (int y = 0; y < source.height(); ++y) {
    const auto thresholds = ThresholdRow(matrix, y % matrix.height);
    const auto in = source.Row(y);
    auto out = canvas.Row(y);
    int i = 0;
    for (std::size_t x = 0; x < in.size(); ++x) {
      out[x] = DecidePixel(tables, in[x], thresholds[static_cast<std::size_t>(i)], grey);
      if (++i == matrix.width) i = 0;
    }
  }
}

Status DitherTiled(Program& program) {
  if (Status s = ReadLevelCounts(program.controls, program.LevelCounts); !s.ok()) return s;
  const ChannelCounts& counts = program.LevelCounts;
  const ColourTables tables{ChannelTable(counts.red), ChannelTable(counts.green),
                            ChannelTable(counts.blue)};
  RenderTiled(program.SourceSurface, program.CanvasSurface, tables,
              {program.ThresholdMatrix, program.MatrixWidth, program.MatrixHeight},
              {program.GreyMode != 0, program.GreenEmphasis});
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
