#include "dither/tiled.h"

#include <cassert>
#include <cstddef>
#include <cstdint>

#include "app/control_ids.h"
#include "app/utf.h"
#include "dither/periodic_cuts.h"
#include "matrix/generators.h"
#include "matrix/number_field.h"
#include "surface/grey.h"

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
      "正方行列サイズ「" + shown + "」は使えません。Ordered(ランダム行列)のサイズは1～64で指定してください。");
}

}  // namespace

void RenderTiled(const Surface& source, Surface& canvas, const ChannelCounts& counts,
                 const TiledMatrix& matrix, GreyOption grey, int threads) {
  detail::RenderTiledWith(detail::FastestRowKernel(), source, canvas, counts, matrix, grey,
                          threads);
}

Status DitherTiled(Program& program) {
  if (Status s = ReadLevelCounts(program.controls, program.LevelCounts); !s.ok()) return s;
  RenderTiled(program.SourceSurface, program.CanvasSurface, program.LevelCounts,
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

namespace detail {
namespace {

bool ThresholdsFitInAByte(const TiledMatrix& matrix) {
  for (int i = 0; i < matrix.width; ++i) {
    for (int j = 0; j < matrix.height; ++j) {
      const std::int32_t t = matrix.thresholds[CellIndex(i, j)];
      if (t < 0 || t > 255) return false;
    }
  }
  return true;
}

// Thresholds outside 0..255 have no cut byte; such a matrix is decided with
// the channel tables, pixel by pixel.
void RenderTiledByTables(const Surface& source, Surface& canvas, const ColourTables& tables,
                         const TiledMatrix& matrix, GreyOption grey) {
  for (int y = 0; y < source.height(); ++y) {
    const auto in = source.Row(y);
    auto out = canvas.Row(y);
    for (std::size_t x = 0; x < in.size(); ++x) {
      const ColourWord c = in[x];
      int red = RedOf(c);
      int green = GreenOf(c);
      int blue = BlueOf(c);
      if (grey.enabled) red = green = blue = GreyLevel(c, grey.green_emphasis);
      const int t = matrix.thresholds[CellIndex(
          static_cast<int>(x % static_cast<std::size_t>(matrix.width)), y % matrix.height)];
      out[x] = PackColour(tables.red.Decide(red, t), tables.green.Decide(green, t),
                          tables.blue.Decide(blue, t));
    }
  }
}

RowInput InputOf(GreyOption grey) {
  if (!grey.enabled) return RowInput::kColour;
  return grey.green_emphasis != 0 ? RowInput::kGreyGreenEmphasis : RowInput::kGrey;
}

}  // namespace

void RenderTiledWith(RowKernel kernel, const Surface& source, Surface& canvas,
                     const ChannelCounts& counts, const TiledMatrix& matrix, GreyOption grey,
                     int threads) {
  assert(source.SameSize(canvas));
  assert(IsValidMatrixExtent(matrix.width) && IsValidMatrixExtent(matrix.height));
  assert(IsRowKernelAvailable(kernel));
  if (!ThresholdsFitInAByte(matrix)) {
    return RenderTiledByTables(source, canvas, MakeColourTables(counts), matrix, grey);
  }

  const RowDecider decider(counts, kernel);
  // The matrix tiles the picture without shifting from row to row.
  const PeriodicCuts pattern(decider, matrix.width, matrix.height, 0, [&](int i, int j) {
    return matrix.thresholds[CellIndex(i, j)];
  });
  const RowInput input = InputOf(grey);
  const int bands = BandCount(source.pixel_count(), source.height(), threads);
  RenderInBands(source.height(), bands, [&](int first_row, int end_row) {
    for (int y = first_row; y < end_row; ++y) {
      pattern.DecideRow(decider, y, source.Row(y), canvas.Row(y), input);
    }
  });
}

}  // namespace detail
}  // namespace tramelle
