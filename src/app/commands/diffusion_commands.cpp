#include "app/commands.h"
#include "app/level_boxes.h"
#include "app/palette_program.h"
#include "dither/error_diffusion.h"

namespace tramelle {
namespace {

Status RunDiffusion(Program& program, DiffusionKernel kernel) {
  if (Status s = ReadLevelCounts(program.controls, program.LevelCounts); !s.ok()) return s;
  if (program.ChosenPalette) {
    RenderDiffusionToPalette(program, kernel);
  } else {
    RenderErrorDiffusion(
        program.SourceSurface, program.CanvasSurface, program.LevelCounts,
        {.kernel = kernel, .serpentine = program.Serpentine, .linear = program.LinearLight});
  }
  program.controls.RequestRepaint();
  return Status::Ok();
}

}  // namespace

Status RunFloydSteinberg(Program& program) {
  return RunDiffusion(program, DiffusionKernel::kFloydSteinberg);
}
Status RunJarvisJudiceNinke(Program& program) {
  return RunDiffusion(program, DiffusionKernel::kJarvisJudiceNinke);
}
Status RunStucki(Program& program) { return RunDiffusion(program, DiffusionKernel::kStucki); }
Status RunAtkinson(Program& program) { return RunDiffusion(program, DiffusionKernel::kAtkinson); }
Status RunBurkes(Program& program) { return RunDiffusion(program, DiffusionKernel::kBurkes); }
Status RunSierra(Program& program) { return RunDiffusion(program, DiffusionKernel::kSierra); }
Status RunSierraLite(Program& program) {
  return RunDiffusion(program, DiffusionKernel::kSierraLite);
}

}  // namespace tramelle
