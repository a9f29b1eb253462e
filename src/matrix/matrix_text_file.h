// A threshold matrix written as text, as a user brings one from a file.
//
// The text holds one row of the matrix per line, top row first, integers
// (an optional minus sign and decimal digits) separated by blanks, tabs or
// commas; any run of them counts as one separator, and so do separators at
// either end of a line. Lines end with LF or CR LF; blank lines are skipped;
// a UTF-8 byte-order mark at the start is skipped. The rows must be equally
// long, with 1..64 entries, and there must be 1..64 of them. The text that
// the threshold and index views print is such a text.
//
// What the values mean:
//   - a permutation of 0..w*h-1 is a rank matrix, and its thresholds are
//     NormalizeMatrix's with scale 255, as for any rank matrix of the store;
//   - otherwise every value must be 0..255, and the values are the thresholds
//     themselves (a threshold view's text renders as the matrix it shows).
// So the index view's and the threshold view's texts of the same matrix
// load to the same thresholds (small matrices whose thresholds happen to be
// 0..w*h-1 count as ranks).
#pragma once

#include <string_view>

#include "base/status.h"
#include "matrix/matrix_store.h"

namespace tramelle {

struct TextMatrix {
  Matrix64 values{};      // as written, in the width x height corner
  Matrix64 thresholds{};  // what the matrix dithers with, 0..255
  int width = 0;
  int height = 0;
  bool ranks = false;  // the values are a permutation, normalised
};

// Reads `text` into `matrix`. A text that breaks a rule is refused with a
// message naming its line and column (both counted from 1, columns in
// bytes), and `matrix` is left as it was.
Status ParseMatrixText(std::string_view text, TextMatrix& matrix);

}  // namespace tramelle
