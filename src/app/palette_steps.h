// The user's palette choices as a front end makes them: each makes the
// palette or mix the one the methods render with and records it in
// Program::Actions, so that Copy as command carries it. A refusal changes
// nothing, neither the palette nor the record.
//
// None renders: the front end renders again the method that made the canvas
// (MethodToRenderAgain), as the user expects a choice to show.
#pragma once

#include <string>
#include <string_view>

#include "app/program.h"
#include "base/status.h"
#include "dither/palette_mixing.h"

namespace tramelle {

// "levels" (the level boxes again) or a built-in palette's name.
Status SelectPalette(Program& program, std::string_view name);

// The palette of a palette file or a picture's colours (ReadPaletteFile);
// `path` is recorded made absolute.
Status SelectPaletteFile(Program& program, const std::string& path);

// `count` colours (2..256) chosen for the source picture.
Status SelectPaletteFromSource(Program& program, int count);

void SelectMix(Program& program, PaletteMix mix);

// The method to render again after a choice so that the canvas shows it:
// the one that made the canvas, or 0 where no method made it.
int MethodToRenderAgain(const Program& program);

}  // namespace tramelle
