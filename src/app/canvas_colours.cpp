/*
 * Collects the colours for a save; a GIF without a palette gets the level grid copied, so both
 * lists then hold it.
 */
#include "app/canvas_colours.h"

#include "app/palette_program.h"

namespace tramelle {

CanvasColours CanvasColoursOf(const Program& program, std::optional<PictureFormat> format) {
  CanvasColours colours{.palette = WrittenColours(program),
                        .level_grid = LevelGridOfCanvas(program)};
  if (format == PictureFormat::kGif && colours.palette.empty())
    colours.palette = colours.level_grid;
  return colours;
}

}  // namespace tramelle
