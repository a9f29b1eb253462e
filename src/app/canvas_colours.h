// The colours a saved canvas is written with, for every front end that
// saves through the picture library, so that their files hold the same bytes.
#pragma once

#include <optional>
#include <vector>

#include "app/program.h"
#include "picture/picture_file.h"

namespace tramelle {

// The colours a save of the canvas in `format` is written with, which the
// SaveOptions of the save point at while it runs: the chosen palette's, and
// the level grid's beside it (LevelGridOfCanvas); a GIF, which always needs
// a colour table, takes the grid as its palette when there is no palette.
struct CanvasColours {
  std::vector<ColourWord> palette;
  std::vector<ColourWord> level_grid;
};
CanvasColours CanvasColoursOf(const Program& program, std::optional<PictureFormat> format);

}  // namespace tramelle
