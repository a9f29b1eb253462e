/*
 * Gives each diffusion kernel three entry points: a whole-picture run, a band renderer and a
 * grey-plane press. The public functions only pick the kernel; RunDiffusion, DiffusionBands and
 * DiffusionGrey do the work. Each of these reads the level counts into the program first and then
 * looks at the chosen palette. They pass on the same kernel, serpentine, light and strength
 * settings, which must stay in step for the forms to agree. Only RunDiffusion asks for a repaint;
 * the others return a renderer or fill a plane the caller supplied.
 */
#include "app/commands.h"
#include "app/level_boxes.h"
#include "app/palette_program.h"
#include "dither/error_diffusion.h"

namespace tramelle {
namespace {

Status RunDiffusion(Program& program, DiffusionKernel kernel) {
  // Read even when a palette is chosen, so a level box that cannot be used refuses the press
  // either way, before the canvas is written.
  if (Status s = ReadLevelCounts(program.controls, program.LevelCounts); !s.ok()) return s;
  if (program.ChosenPalette) {
    RenderDiffusionToPalette(program, kernel);
  } else {
    RenderErrorDiffusion(program.SourceSurface, program.CanvasSurface, program.LevelCounts,
                         {.kernel = kernel,
                          .serpentine = program.Serpentine,
                          .linear = program.LinearLight,
                          .strength = program.Strength});
  }
  program.controls.RequestRepaint();
  return Status::Ok();
}

// The streamed form: the same pixels, in bands from the top, holding only the
// error passed on to the next rows. A press keeps RunDiffusion, whose
// whole-picture engines (lanes, threads) are faster on a picture in memory.
RendererOr DiffusionBands(Program& program, PictureExtent extent, DiffusionKernel kernel) {
  if (Status s = ReadLevelCounts(program.controls, program.LevelCounts); !s.ok()) return s;
  if (program.ChosenPalette) return DiffusionToPaletteBands(program, extent, kernel);
  // The height is not passed on: what is kept between rows is the error for the next ones, whose
  // size depends on the width.
  return MakeErrorDiffusionBands(extent.width, program.LevelCounts,
                                 {.kernel = kernel,
                                  .serpentine = program.Serpentine,
                                  .linear = program.LinearLight,
                                  .strength = program.Strength});
}

// Lets one plane stand for all three channels, which holds only while each channel would be
// decided in the same way.
StatusOr<bool> DiffusionGrey(Program& program, DiffusionKernel kernel, GreyPlane source,
                             MutableGreyPlane canvas) {
  if (Status s = ReadLevelCounts(program.controls, program.LevelCounts); !s.ok()) return s;
  const ChannelCounts& counts = program.LevelCounts;
  // Counts of 4, 4, 4 go on to the engine; with 4, 4, 2 blue would differ from red, so the answer
  // is false. That is no failure: the canvas plane is untouched, though LevelCounts already holds
  // the new counts.
  if (program.ChosenPalette || counts.red != counts.green || counts.green != counts.blue) {
    return false;
  }
  // The three counts are equal by now, so red's serves for the plane.
  RenderGreyErrorDiffusion(source, canvas, counts.red,
                           {.kernel = kernel,
                            .serpentine = program.Serpentine,
                            .linear = program.LinearLight,
                            .strength = program.Strength});
  return true;
}

}  // namespace

// Each wrapper fixes its kernel so that the signature fits CommandRow::operation, a plain function
// pointer that cannot carry a kernel of its own.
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

// The same wrapping for CommandRow::bands. The renderer carries error downwards, so it has to be
// given the rows in order from the top.
RendererOr FloydSteinbergBands(Program& program, PictureExtent extent) {
  return DiffusionBands(program, extent, DiffusionKernel::kFloydSteinberg);
}
RendererOr JarvisJudiceNinkeBands(Program& program, PictureExtent extent) {
  return DiffusionBands(program, extent, DiffusionKernel::kJarvisJudiceNinke);
}
RendererOr StuckiBands(Program& program, PictureExtent extent) {
  return DiffusionBands(program, extent, DiffusionKernel::kStucki);
}
RendererOr AtkinsonBands(Program& program, PictureExtent extent) {
  return DiffusionBands(program, extent, DiffusionKernel::kAtkinson);
}
RendererOr BurkesBands(Program& program, PictureExtent extent) {
  return DiffusionBands(program, extent, DiffusionKernel::kBurkes);
}
RendererOr SierraBands(Program& program, PictureExtent extent) {
  return DiffusionBands(program, extent, DiffusionKernel::kSierra);
}
RendererOr SierraLiteBands(Program& program, PictureExtent extent) {
  return DiffusionBands(program, extent, DiffusionKernel::kSierraLite);
}

// The same wrapping for CommandRow::grey_press. A method's kernel must match in its three
// wrappers, or a grey picture would come out differently from the same picture in colour words.
StatusOr<bool> FloydSteinbergGrey(Program& program, GreyPlane source, MutableGreyPlane canvas) {
  return DiffusionGrey(program, DiffusionKernel::kFloydSteinberg, source, canvas);
}
StatusOr<bool> JarvisJudiceNinkeGrey(Program& program, GreyPlane source, MutableGreyPlane canvas) {
  return DiffusionGrey(program, DiffusionKernel::kJarvisJudiceNinke, source, canvas);
}
StatusOr<bool> StuckiGrey(Program& program, GreyPlane source, MutableGreyPlane canvas) {
  return DiffusionGrey(program, DiffusionKernel::kStucki, source, canvas);
}
StatusOr<bool> AtkinsonGrey(Program& program, GreyPlane source, MutableGreyPlane canvas) {
  return DiffusionGrey(program, DiffusionKernel::kAtkinson, source, canvas);
}
StatusOr<bool> BurkesGrey(Program& program, GreyPlane source, MutableGreyPlane canvas) {
  return DiffusionGrey(program, DiffusionKernel::kBurkes, source, canvas);
}
StatusOr<bool> SierraGrey(Program& program, GreyPlane source, MutableGreyPlane canvas) {
  return DiffusionGrey(program, DiffusionKernel::kSierra, source, canvas);
}
StatusOr<bool> SierraLiteGrey(Program& program, GreyPlane source, MutableGreyPlane canvas) {
  return DiffusionGrey(program, DiffusionKernel::kSierraLite, source, canvas);
}

}  // namespace tramelle
