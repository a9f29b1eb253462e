#include "app/pixel_explanation.h"

#include <vector>

#include "app/command_table.h"
#include "app/control_ids.h"
#include "dither/combi_screen.h"
#include "dither/diagonal_tile.h"
#include "dither/modified_random.h"
#include "dither/supercell_select.h"
#include "dither/tiled.h"
#include "dither/white_noise.h"
#include "matrix/matrix_store.h"
#include "surface/grey.h"

namespace tramelle {
namespace {

constexpr int kThresholdScale = 255;

int SupercellSelectThreshold(const Program& program, std::span<const Matrix64> candidates, int x,
                             int y) {
  const int size = program.MatrixWidth;
  const int k = SupercellSelectCandidateAt(static_cast<int>(candidates.size()), size,
                                           program.SourceSurface.width(), x, y);
  Matrix64 thresholds{};
  NormalizeMatrix(candidates[static_cast<std::size_t>(k)], thresholds, size, size, kThresholdScale);
  return TiledThresholdAt({thresholds, size, size}, x, y);
}

// The threshold that the last writer of the canvas used at (x, y), from the
// state it left behind; empty for a canvas no threshold decided.
std::optional<int> ThresholdOfCanvas(const Program& program, int x, int y) {
  const int height = program.SourceSurface.height();
  const CommandRow* row = FindCommand(program.CanvasCommand);
  if (row == nullptr || row->kind != CommandKind::kMethod || !row->decides_by_threshold) return {};
  // The methods of the matrix store dither with it, tile by tile.
  if (row->writes_matrix_store) {
    return TiledThresholdAt({program.ThresholdMatrix, program.MatrixWidth, program.MatrixHeight}, x,
                            y);
  }
  switch (program.CanvasCommand) {
    case kSupercellSelect3Command:
      return SupercellSelectThreshold(program, kSupercellMatrices3, x, y);
    case kSupercellSelect2Command:
      return SupercellSelectThreshold(program, kSupercellMatrices2, x, y);
    case kWhiteNoiseCommand:
      return WhiteNoiseThresholdAt(x, y, program.SourceSurface.width());
    case kDiagonalTile5Command:
      return DiagonalTileThresholdAt(5, x, y);
    case kDiagonalTile8Command:
      return DiagonalTileThresholdAt(8, x, y);
    case kCombiScreenCommand:
      return CombiScreenThresholdAt(x, y);
    case kModifiedRandomCommand:
      if (program.ThresholdField.size() != program.SourceSurface.pixel_count()) return {};
      return ModifiedRandomThresholdAt(program.ThresholdField, x, y, height);
    default:
      return {};
  }
}

ChannelBoundsResult BoundsOf(int value, int level_count) {
  const ChannelStepsResult steps = ChannelSteps(level_count);
  return ChannelBounds(value, steps.input_step, steps.output_step);
}

std::string ColourText(ColourWord c) {
  return std::to_string(RedOf(c)) + "," + std::to_string(GreenOf(c)) + "," +
         std::to_string(BlueOf(c));
}

std::string BoundsText(const std::optional<int>& threshold, ChannelBoundsResult bounds) {
  if (!threshold) return "none";
  return std::to_string(bounds.lower) + ".." + std::to_string(bounds.upper);
}

}  // namespace

std::optional<PixelExplanation> ExplainPixel(const Program& program, int x, int y) {
  const Surface& source = program.SourceSurface;
  if (x < 0 || y < 0 || x >= source.width() || y >= source.height()) return {};
  PixelExplanation result;
  result.x = x;
  result.y = y;
  result.source = source.Pixel(x, y);
  result.canvas = program.CanvasSurface.Pixel(x, y);
  const CommandRow* row = FindCommand(program.CanvasCommand);
  result.method = row == nullptr ? std::string_view("none") : row->cli_name;
  result.threshold = ThresholdOfCanvas(program, x, y);
  if (!result.threshold) return result;
  // The monochrome method decides every channel on the grey value.
  const bool grey = program.CanvasCommand == kMonochromeDitherCommand;
  const int grey_value = GreyLevel(result.source, program.GreenEmphasis);
  const ChannelCounts& counts = program.LevelCounts;
  result.bounds = {BoundsOf(grey ? grey_value : RedOf(result.source), counts.red),
                   BoundsOf(grey ? grey_value : GreenOf(result.source), counts.green),
                   BoundsOf(grey ? grey_value : BlueOf(result.source), counts.blue)};
  return result;
}

std::string ExplanationLine(const PixelExplanation& e) {
  return "x=" + std::to_string(e.x) + " y=" + std::to_string(e.y) +
         " source=" + ColourText(e.source) + " canvas=" + ColourText(e.canvas) +
         " method=" + std::string(e.method) +
         " threshold=" + (e.threshold ? std::to_string(*e.threshold) : std::string("none")) +
         " red=" + BoundsText(e.threshold, e.bounds[0]) +
         " green=" + BoundsText(e.threshold, e.bounds[1]) +
         " blue=" + BoundsText(e.threshold, e.bounds[2]);
}

}  // namespace tramelle
