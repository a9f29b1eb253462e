// Compare all: every dithering method of the command table rendered at the
// current settings on the current picture, side by side with its score.
//
// Each method runs on its own copy of the program, as the program stands, so
// that every one starts from the same state and the program itself is left
// exactly as it was (a method reads the panel's boxes as its button would).
// The first cell is the source picture itself. A cell shows the middle of
// its rendering, at most kSheetCellEdge pixels each way, at its own pixel
// size; the score is of the whole rendering. Under it two label lines: the
// command's id and name, and its score (or "refused" when the command
// refused the settings). Cells run left to right, then down, on a grey
// ground, in about as many columns as rows.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/program.h"
#include "dither/score.h"
#include "surface/surface.h"

namespace tramelle {

inline constexpr int kSheetCellEdge = 400;

struct SheetCell {
  int command_id = 0;
  bool refused = false;
  std::string refusal;  // why, in English, when refused
  Score score;
  // The cell's whole area in the sheet, picture and labels.
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct ContactSheet {
  Surface picture;
  std::vector<SheetCell> cells;  // the source first, then the methods in id order

  // The command of the cell at (x, y) of the sheet, or 0 between cells.
  int CommandAt(int x, int y) const;
};

// Told before each method's rendering: how many of `total` are done, and the
// command about to run.
using SheetProgress = std::function<void(int done, int total, int command_id)>;

ContactSheet MakeContactSheet(const Program& program, const SheetProgress& progress = {});

}  // namespace tramelle
