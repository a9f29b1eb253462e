#include "dither/tiled.h"

#include <cassert>
#include <cstddef>
#include <cstdint>

#include "dither/internal/periodic_cuts.h"
#include "matrix/generators.h"
#include "surface/grey.h"

namespace tramelle {

void RenderTiled(const Surface& source, Surface& canvas, const ChannelCounts& counts,
                 const TiledParams& params) {
  detail::RenderTiledWith(detail::FastestRowKernel(), source, canvas, counts, params);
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
                     const ChannelCounts& counts, const TiledParams& params) {
  const TiledMatrix& matrix = params.matrix;
  const GreyOption grey = params.grey;
  assert(source.SameSize(canvas));
  assert(IsValidMatrixExtent(matrix.width) && IsValidMatrixExtent(matrix.height));
  assert(IsRowKernelAvailable(kernel));
  if (!ThresholdsFitInAByte(matrix)) {
    return RenderTiledByTables(source, canvas, MakeColourTables(counts, params.light), matrix,
                               grey);
  }

  const RowDecider decider(counts, params.light, kernel);
  // The matrix tiles the picture without shifting from row to row.
  const PeriodicCuts pattern(decider, matrix.width, matrix.height, 0, [&](int i, int j) {
    return matrix.thresholds[CellIndex(i, j)];
  });
  const RowInput input = InputOf(grey);
  const int bands = BandCount(source.pixel_count(), source.height(), params.threads);
  RenderInBands(source.height(), bands, [&](int first_row, int end_row) {
    for (int y = first_row; y < end_row; ++y) {
      pattern.DecideRow(decider, y, source.Row(y), canvas.Row(y), input);
    }
  });
}

}  // namespace detail
}  // namespace tramelle
