// The program's palette: choosing it and the mix, and the renderers of the
// methods while one is chosen.
//
// With a palette, every threshold method picks among the mixing plans of
// Program::Plans at its own thresholds, and error diffusion picks the
// nearest entry; without one, the methods render to the level boxes as
// they always have.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/pixel_explanation.h"
#include "app/program.h"
#include "dither/error_diffusion.h"
#include "dither/palette_thresholds.h"
#include "matrix/palette.h"

namespace tramelle {

// Makes `palette` the one the methods render to; none returns to the level
// boxes. The plans go unless the palette is the same.
void SetPalette(Program& program, std::optional<Palette> palette);
void SetMix(Program& program, PaletteMix mix);

// The plans of the chosen palette and mix, made on first need and kept.
// The program must have a palette.
std::shared_ptr<const MixingPlans> PlansOf(Program& program);

// Fresh plans of `palette` and `mix` with the mix's own slot count, the
// ones PlansOf makes; a front end that renders many pictures to one palette
// may keep them and give them to each program as its Plans.
std::shared_ptr<const MixingPlans> MakePlans(const Palette& palette, PaletteMix mix);

// The band renderer of a threshold method at `thresholds` to the chosen
// palette at the program's strength. The program must have a palette.
RendererOr PaletteBands(Program& program, std::shared_ptr<const ThresholdRows> thresholds);

// Modified random's band renderer to the chosen palette, in order from the
// top, for a picture of `extent`. The program must have a palette.
RendererOr ModifiedRandomToPaletteBands(Program& program, PictureExtent extent);

// Error diffusion of the source onto the canvas to the chosen palette.
void RenderDiffusionToPalette(Program& program, DiffusionKernel kernel);

// The written colours of the chosen palette in its order, what a palette
// PNG of the canvas holds; empty without a palette.
std::vector<ColourWord> WrittenColours(const Program& program);

// Without a palette, the colours a canvas rendered to the level boxes is
// drawn from: the grid of the program's level counts in its order
// (LevelGridColours); empty with a palette, or when the grid holds more
// than 256 colours.
std::vector<ColourWord> LevelGridOfCanvas(const Program& program);

// What decided a pixel of a canvas of the chosen palette: the first entry
// written as the canvas pixel's colour and, on the canvas of a threshold
// method, the plan of the source pixel's colour in slot order (lightest
// first) as runs of one entry: its written colour and the number of slots
// it holds in a row.
struct PaletteDecision {
  int entry = 0;
  ColourWord colour = 0;
  struct PlanRun {
    ColourWord colour = 0;
    int slot_count = 0;
  };
  std::vector<PlanRun> plan{};  // empty where no threshold decided
};

// The decision of pixel (x, y), which lies on the picture; none without a
// palette or when the canvas pixel is no entry's colour.
std::optional<PaletteDecision> ExplainPaletteEntry(Program& program, int x, int y);

// The fields a pixel's explanation gains on a canvas of the chosen
// palette, each after a blank: " entry=K colour=#rrggbb", and with a plan
// " plan=#rrggbb*N,...". Empty without a decision.
std::string PaletteExplanationFields(const std::optional<PaletteDecision>& decision);

// The explanation of pixel (x, y) as tramelle-cli --explain gives it, for
// every front end: ExplainPixel's, without the diffusion trace on a canvas
// of the chosen palette (the trace follows the level boxes' diffusion), the
// palette's decision, and the line of both. Empty outside the picture.
struct CanvasExplanation {
  PixelExplanation pixel;
  std::optional<PaletteDecision> palette;
  std::string line{};
};
std::optional<CanvasExplanation> ExplainCanvasPixel(Program& program, int x, int y);

// The same in bands from the top, for a picture of `extent`.
RendererOr DiffusionToPaletteBands(Program& program, PictureExtent extent, DiffusionKernel kernel);

// "knoll, yliluoma or nearest", for the messages that list the mixes.
std::string PaletteMixNames();

// "knoll", "yliluoma", "nearest": the mix named, or none.
std::optional<PaletteMix> MixOfName(std::string_view name);

}  // namespace tramelle
