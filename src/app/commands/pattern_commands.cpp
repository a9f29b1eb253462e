#include <vector>

#include "app/commands.h"
#include "app/level_boxes.h"
#include "dither/combi_screen.h"
#include "dither/diagonal_tile.h"
#include "dither/modified_random.h"
#include "dither/supercell_select.h"
#include "dither/white_noise.h"

namespace tramelle {
namespace {

constexpr int kThresholdScale = 255;

// Reads the level counts, renders with `render` and asks for a repaint.
template <typename Render>
Status ReadCountsAndRender(Program& program, Render render) {
  if (Status s = ReadLevelCounts(program.controls, program.LevelCounts); !s.ok()) return s;
  render(program.LevelCounts);
  program.controls.RequestRepaint();
  return Status::Ok();
}

Status RunSupercellSelect(Program& program, std::span<const Matrix64> matrices, int size) {
  if (Status s = DitherSupercellSelect(program, matrices, size); !s.ok()) return s;
  program.controls.RequestRepaint();
  return Status::Ok();
}

}  // namespace

Status DitherSupercellSelect(Program& program, std::span<const Matrix64> matrices, int size) {
  if (Status s = ReadLevelCounts(program.controls, program.LevelCounts); !s.ok()) return s;
  program.MatrixWidth = size;
  program.MatrixHeight = size;
  // The run's CandidateThresholds, on the heap: six matrices of the 64x64
  // form are 96 KiB.
  std::vector<Matrix64> candidate_thresholds(matrices.size());
  for (std::size_t k = 0; k < matrices.size(); ++k) {
    NormalizeMatrix(matrices[k], candidate_thresholds[k], program.MatrixWidth, program.MatrixHeight,
                    kThresholdScale);
  }
  const SupercellSelectParams params{.candidates = candidate_thresholds,
                                     .size = size,
                                     .random = program.Random,
                                     .light = LightOf(program),
                                     .strength = program.Strength};
  if (BandRequest* request = program.band_request) {
    request->renderer =
        MakeSupercellSelectBands(request->width, request->height, program.LevelCounts, params);
    return Status::Ok();
  }
  RenderSupercellSelect(program.SourceSurface, program.CanvasSurface, program.LevelCounts, params);
  return Status::Ok();
}

Status RunSupercellSelect3(Program& program) {
  return RunSupercellSelect(program, kSupercellMatrices3, 3);
}

Status RunSupercellSelect2(Program& program) {
  return RunSupercellSelect(program, kSupercellMatrices2, 2);
}

Status RunWhiteNoiseDither(Program& program) {
  return ReadCountsAndRender(program, [&](const ChannelCounts& counts) {
    if (BandRequest* request = program.band_request) {
      request->renderer = MakeWhiteNoiseBands(
          request->width, request->height, counts,
          {.random = program.Random, .light = LightOf(program), .strength = program.Strength});
      return;
    }
    RenderWhiteNoise(
        program.SourceSurface, program.CanvasSurface, counts,
        {.random = program.Random, .light = LightOf(program), .strength = program.Strength});
  });
}

Status RunDiagonalTile(Program& program, int n) {
  return ReadCountsAndRender(program, [&](const ChannelCounts& counts) {
    if (BandRequest* request = program.band_request) {
      request->renderer = MakeDiagonalTileBands(
          counts, {.n = n, .light = LightOf(program), .strength = program.Strength});
      return;
    }
    RenderDiagonalTile(program.SourceSurface, program.CanvasSurface, counts,
                       {.n = n, .light = LightOf(program), .strength = program.Strength});
  });
}

Status RunDiagonalTile5(Program& program) { return RunDiagonalTile(program, 5); }

Status RunDiagonalTile8(Program& program) { return RunDiagonalTile(program, 8); }

Status RunCombiScreenDither(Program& program) {
  return ReadCountsAndRender(program, [&](const ChannelCounts& counts) {
    if (BandRequest* request = program.band_request) {
      request->renderer =
          MakeCombiScreenBands(counts, {.light = LightOf(program), .strength = program.Strength});
      return;
    }
    RenderCombiScreen(program.SourceSurface, program.CanvasSurface, counts,
                      {.light = LightOf(program), .strength = program.Strength});
  });
}

Status DitherModifiedRandom(Program& program) {
  return ReadCountsAndRender(program, [&](const ChannelCounts& counts) {
    // A streamed picture's field is never kept: nothing after the run reads it.
    if (BandRequest* request = program.band_request) {
      request->renderer =
          MakeModifiedRandomBands(request->width, request->height, counts, program.Random,
                                  LightOf(program), program.Strength);
      return;
    }
    RenderModifiedRandom(program.SourceSurface, program.CanvasSurface, counts,
                         {.random = program.Random,
                          .field = program.ThresholdField,
                          .light = LightOf(program),
                          .strength = program.Strength});
  });
}

}  // namespace tramelle
