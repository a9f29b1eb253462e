/*
 * Renders a repeating threshold matrix through a row renderer that serves both whole pictures and
 * single bands. TiledRows settles at construction how it will decide: by precomputed cuts when
 * every threshold in use fits in a byte, otherwise through the channel tables. RenderBand then
 * sends each row down that one path, placing it in the matrix by its row number in the picture.
 * Bands may therefore start in the middle of a tile.
 */
#include "dither/tiled.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "dither/internal/periodic_cuts.h"
#include "matrix/generators.h"
#include "surface/grey.h"

namespace tramelle {

void RenderTiled(const Surface& source, Surface& canvas, const ChannelCounts& counts,
                 const TiledParams& params) {
  detail::RenderTiledWith(detail::ChosenInstructionSet(), source, canvas, counts, params);
}

namespace detail {
namespace {

// Only the width x height corner is checked, since no pixel reads a threshold beyond it.
bool ThresholdsFitInAByte(const TiledMatrix& matrix) {
  for (int i = 0; i < matrix.width; ++i) {
    for (int j = 0; j < matrix.height; ++j) {
      const std::int32_t t = matrix.thresholds[CellIndex(i, j)];
      if (t < 0 || t > 255) return false;
    }
  }
  return true;
}

// The emphasis counts only when grey mode is on; any non-zero value selects the green-emphasis
// input.
RowInput InputOf(GreyOption grey) {
  if (!grey.enabled) return RowInput::kColour;
  return grey.green_emphasis != 0 ? RowInput::kGreyGreenEmphasis : RowInput::kGrey;
}

// Thresholds outside 0..255 have no cut byte; such a matrix is decided with
// the channel tables, pixel by pixel.
struct TableDecisions {
  Matrix64 thresholds;
  ColourTables tables;
};

class TiledRows final : public RowBandRenderer {
 public:
  TiledRows(InstructionSet kernel, const ChannelCounts& counts, const TiledParams& params)
      : width_(params.matrix.width),
        height_(params.matrix.height),
        grey_(params.grey),
        by_cuts_(ThresholdsFitInAByte(params.matrix)),
        decider_(counts, params.light, params.strength, kernel),
        // The matrix tiles the picture without shifting from row to row; a
        // matrix decided by the tables needs no cuts.
        pattern_(decider_, by_cuts_ ? width_ : 1, by_cuts_ ? height_ : 1, 0, [&](int i, int j) {
          // Without cuts the pattern shrinks to a single threshold of 0, which lies in the byte
          // range, and RenderBand never uses it.
          return by_cuts_ ? params.matrix.thresholds[CellIndex(i, j)] : 0;
        }) {
    if (!by_cuts_) {
      by_tables_.emplace(
          TableDecisions{params.matrix.thresholds, MakeColourTables(counts, params.light)});
      // These tables are built without the strength, so it is worked into the copied thresholds:
      // 300 at strength 0.5 becomes 128 + 86 = 214. The path stays by tables even when the result
      // fits in a byte, as by_cuts_ was set from the thresholds as given.
      for (std::int32_t& t : by_tables_->thresholds) t = StrengthenedThreshold(t, params.strength);
    }
  }

  bool AnyOrder() const override { return true; }

  void RenderBand(int first_row, int rows, std::span<const ColourWord> in,
                  std::span<ColourWord> out) override {
    // The row width follows from the band's size, so rows must be above zero and `in` must hold
    // whole rows.
    const std::size_t width = in.size() / static_cast<std::size_t>(rows);
    for (int k = 0; k < rows; ++k) {
      const std::size_t at = static_cast<std::size_t>(k) * width;
      const int y = first_row + k;
      if (!by_cuts_) {
        DecideByTables(y, in.subspan(at, width), out.subspan(at, width));
      } else {
        pattern_.DecideRow(decider_, y, in.subspan(at, width), out.subspan(at, width),
                           InputOf(grey_));
      }
    }
  }

 private:
  // Requires by_tables_ to be filled, which holds exactly when by_cuts_ is false. With an 8 x 4
  // matrix, pixel (10, 5) reads element (2, 1).
  void DecideByTables(int y, std::span<const ColourWord> in, std::span<ColourWord> out) const {
    const Matrix64& thresholds = by_tables_->thresholds;
    const ColourTables& tables = by_tables_->tables;
    for (std::size_t x = 0; x < in.size(); ++x) {
      const ColourWord c = in[x];
      int red = RedOf(c);
      int green = GreenOf(c);
      int blue = BlueOf(c);
      // All three channels start from one grey value, but channels with different level counts can
      // still come out unequal.
      if (grey_.enabled) red = green = blue = GreyLevel(c, grey_.green_emphasis);
      const int t = thresholds[CellIndex(static_cast<int>(x % static_cast<std::size_t>(width_)),
                                         y % height_)];
      out[x] = PackColour(tables.red.Decide(red, t), tables.green.Decide(green, t),
                          tables.blue.Decide(blue, t));
    }
  }

  // The order of these members matters: pattern_ is built from width_, height_, by_cuts_ and
  // decider_, so they must be declared before it.
  int width_;
  int height_;
  GreyOption grey_;
  bool by_cuts_;
  RowDecider decider_;
  PeriodicCuts pattern_;
  std::optional<TableDecisions> by_tables_;
};

}  // namespace

void RenderTiledWith(InstructionSet kernel, const Surface& source, Surface& canvas,
                     const ChannelCounts& counts, const TiledParams& params) {
  assert(source.SameSize(canvas));
  assert(IsValidMatrixExtent(params.matrix.width) && IsValidMatrixExtent(params.matrix.height));
  assert(IsAvailable(kernel));
  TiledRows rows(kernel, counts, params);
  RenderSurfaceInBands(rows, source, canvas,
                       BandCount(source.pixel_count(), source.height(), params.threads));
}

}  // namespace detail

// params.threads is not used here; the caller decides how the picture is split into bands.
std::unique_ptr<RowBandRenderer> MakeTiledBands(const ChannelCounts& counts,
                                                const TiledParams& params) {
  assert(IsValidMatrixExtent(params.matrix.width) && IsValidMatrixExtent(params.matrix.height));
  return std::make_unique<detail::TiledRows>(detail::ChosenInstructionSet(), counts, params);
}

}  // namespace tramelle
