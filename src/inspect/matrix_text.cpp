/*
 * Prints the corner of a matrix as fixed-width text, row by row, although the matrix is stored
 * column by column.
 */
#include "inspect/matrix_text.h"

#include <algorithm>
#include <cstdio>

namespace tramelle {
namespace {

void AppendEntry(std::u16string& text, std::int32_t value) {
  // Room for the widest value: a blank, the 11 characters of -2147483648 and the terminating zero
  // make 13.
  char cell[16];
  const int length = std::snprintf(cell, sizeof cell, " %7d", static_cast<int>(value));
  text.append(cell, cell + length);
}

}  // namespace

std::u16string FillMatrixText(const Matrix64& matrix, int width, int height) {
  width = std::clamp(width, 0, kMatrixEdge);
  height = std::clamp(height, 0, kMatrixEdge);
  std::u16string text;
  text.reserve(static_cast<std::size_t>(height) * static_cast<std::size_t>(8 * width + 2));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) AppendEntry(text, matrix[CellIndex(x, y)]);
    text += u"\r\n";
  }
  return text;
}

}  // namespace tramelle
