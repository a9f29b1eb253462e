/*
 * Builds renderers for methods whose thresholds come from candidate matrices, random draws or
 * fixed patterns. Each reads the level counts, then takes one of two paths: with a chosen palette
 * the thresholds go to the palette renderer, and without one the method's own factory gets the
 * counts, light and strength. ReadCountsAndMake holds that choice for the simpler methods, while
 * the supercell and smoothed-random ones make it themselves. ModifiedRandomPress is the exception
 * that renders at once and asks for a repaint.
 */
#include <vector>

#include "app/band_runner.h"
#include "app/commands.h"
#include "app/level_boxes.h"
#include "app/palette_program.h"
#include "dither/combi_screen.h"
#include "dither/diagonal_tile.h"
#include "dither/modified_random.h"
#include "dither/supercell_select.h"
#include "dither/white_noise.h"

namespace tramelle {
namespace {

constexpr int kThresholdScale = 255;

// Reads the level counts and hands over what `make` makes of them.
template <typename Make>
RendererOr ReadCountsAndMake(Program& program, Make make) {
  // This overload does not look at ChosenPalette, so its caller must have dealt with a palette
  // already, as ModifiedRandomBands does.
  if (Status s = ReadLevelCounts(program.controls, program.LevelCounts); !s.ok()) return s;
  return make(program.LevelCounts);
}

// As ReadCountsAndMake, to the chosen palette at the method's thresholds
// when there is one.
template <typename MakeThresholds, typename Make>
RendererOr ReadCountsAndMake(Program& program, MakeThresholds thresholds, Make make) {
  if (Status s = ReadLevelCounts(program.controls, program.LevelCounts); !s.ok()) return s;
  // `thresholds` is a callable rather than a value, so the threshold object is built only when a
  // palette needs it.
  if (program.ChosenPalette) return PaletteBands(program, thresholds());
  return make(program.LevelCounts);
}

}  // namespace

RendererOr SupercellSelectBands(Program& program, PictureExtent extent,
                                std::span<const Matrix64> matrices, int size) {
  // Comes before the extent is set, so a refusal leaves MatrixWidth and MatrixHeight as they were.
  if (Status s = ReadLevelCounts(program.controls, program.LevelCounts); !s.ok()) return s;
  program.MatrixWidth = size;
  program.MatrixHeight = size;
  // The run's CandidateThresholds, on the heap: six matrices of the 64x64
  // form are 96 KiB.
  std::vector<Matrix64> candidate_thresholds(matrices.size());
  for (std::size_t k = 0; k < matrices.size(); ++k) {
    // The candidates are const ranks and the results go to the run's own vector, so IndexMatrix
    // and ThresholdMatrix keep what an earlier command put there.
    NormalizeMatrix(matrices[k], candidate_thresholds[k], program.MatrixWidth, program.MatrixHeight,
                    kThresholdScale);
  }
  if (program.ChosenPalette) {
    return PaletteBands(
        program, std::make_shared<SupercellSelectThresholds>(
                     candidate_thresholds, size, extent.width, extent.height, program.Random));
  }
  const SupercellSelectParams params{.candidates = candidate_thresholds,
                                     .size = size,
                                     .random = program.Random,
                                     .light = LightOf(program),
                                     .strength = program.Strength};
  return MakeSupercellSelectBands(extent.width, extent.height, program.LevelCounts, params);
}

RendererOr SupercellSelect3Bands(Program& program, PictureExtent extent) {
  // The size has to match the filled corner of these candidates, since Matrix64 has the same shape
  // whatever part of it is used.
  return SupercellSelectBands(program, extent, kSupercellMatrices3, 3);
}

RendererOr SupercellSelect2Bands(Program& program, PictureExtent extent) {
  return SupercellSelectBands(program, extent, kSupercellMatrices2, 2);
}

RendererOr WhiteNoiseBands(Program& program, PictureExtent extent) {
  // Both lambdas capture by reference. That holds because ReadCountsAndMake calls the one it needs
  // before it returns and keeps neither.
  return ReadCountsAndMake(
      program,
      [&] {
        return std::make_shared<WhiteNoiseThresholds>(extent.width, extent.height, program.Random);
      },
      [&](const ChannelCounts& counts) {
        return MakeWhiteNoiseBands(
            extent.width, extent.height, counts,
            {.random = program.Random, .light = LightOf(program), .strength = program.Strength});
      });
}

RendererOr DiagonalTileBands(Program& program, int n) {
  // The same n goes into both branches, so a palette run and a plain run work from the same tile.
  return ReadCountsAndMake(
      program, [&] { return std::make_shared<PatternThresholds>(DiagonalTileThresholds(n)); },
      [&](const ChannelCounts& counts) {
        return MakeDiagonalTileBands(
            counts, {.n = n, .light = LightOf(program), .strength = program.Strength});
      });
}

RendererOr DiagonalTile5Bands(Program& program, PictureExtent) {
  return DiagonalTileBands(program, 5);
}

RendererOr DiagonalTile8Bands(Program& program, PictureExtent) {
  return DiagonalTileBands(program, 8);
}

RendererOr CombiScreenBands(Program& program, PictureExtent) {
  return ReadCountsAndMake(
      program, [] { return std::make_shared<PatternThresholds>(CombiScreenThresholds()); },
      [&](const ChannelCounts& counts) {
        return MakeCombiScreenBands(counts,
                                    {.light = LightOf(program), .strength = program.Strength});
      });
}

RendererOr ModifiedRandomBands(Program& program, PictureExtent extent) {
  // The palette form here is a complete renderer, not a threshold object that PaletteBands could
  // take, so the three-argument ReadCountsAndMake does not fit and this branch reads the counts
  // itself.
  if (program.ChosenPalette) {
    if (Status s = ReadLevelCounts(program.controls, program.LevelCounts); !s.ok()) return s;
    return ModifiedRandomToPaletteBands(program, extent);
  }
  return ReadCountsAndMake(program, [&](const ChannelCounts& counts) {
    return MakeModifiedRandomBands(extent.width, extent.height, counts, program.Random,
                                   LightOf(program), program.Strength);
  });
}

// With a palette, builds the band renderer for the source's size and runs it over the source
// straight away. Without one, RenderModifiedRandom is also given ThresholdField, which the banded
// factory in ModifiedRandomBands is not.
Status ModifiedRandomPress(Program& program) {
  if (Status s = ReadLevelCounts(program.controls, program.LevelCounts); !s.ok()) return s;
  if (program.ChosenPalette) {
    StatusOr<std::unique_ptr<RowBandRenderer>> renderer = ModifiedRandomToPaletteBands(
        program, {program.SourceSurface.width(), program.SourceSurface.height()});
    if (!renderer.ok()) return renderer.status();
    // The first dereference gives the unique_ptr held by the StatusOr, the second the renderer;
    // the StatusOr owns it until this block ends.
    RenderPicture(**renderer, program.SourceSurface, program.CanvasSurface);
    program.controls.RequestRepaint();
    return Status::Ok();
  }
  RenderModifiedRandom(program.SourceSurface, program.CanvasSurface, program.LevelCounts,
                       {.random = program.Random,
                        .field = program.ThresholdField,
                        .light = LightOf(program),
                        .strength = program.Strength});
  program.controls.RequestRepaint();
  return Status::Ok();
}

}  // namespace tramelle
