// The text of the matrix dialog: the MatrixWidth x MatrixHeight corner of
// ThresholdMatrix, or of IndexMatrix while ShowIndexMatrix is set, one line
// per y from the top and x running along the line.
//
// Every entry is " %7d" (a blank, then the value right-aligned in 7
// characters) and every line, the last included, ends with CR LF, so a w x h
// matrix takes h * (8 * w + 2) characters: 32896 for 64 x 64.
#pragma once

#include <string>

#include "app/program.h"
#include "app/status.h"

namespace tramelle {

// Reads the store as it stands; the extents count as 0..64.
std::u16string FillMatrixText(const Program& program);

// Command 6009: the threshold view.
Status ShowThresholdMatrix(Program& program);
// Command 6011: the index view (the raw ranks).
Status ShowIndexMatrixDialog(Program& program);

}  // namespace tramelle
