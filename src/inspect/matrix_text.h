// The text of the matrix dialog: the width x height corner of a matrix of the
// store (ThresholdMatrix, or IndexMatrix for the index view), one line per y
// from the top and x running along the line.
//
// Every entry is " %7d" (a blank, then the value right-aligned in 7
// characters) and every line, the last included, ends with CR LF, so a w x h
// matrix takes h * (8 * w + 2) characters: 32896 for 64 x 64.
#pragma once

#include <string>

#include "matrix/matrix_store.h"

namespace tramelle {

// The extents count as 0..64.
std::u16string FillMatrixText(const Matrix64& matrix, int width, int height);

}  // namespace tramelle
