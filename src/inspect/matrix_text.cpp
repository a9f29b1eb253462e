#include "inspect/matrix_text.h"

#include <algorithm>
#include <cstdio>

namespace tramelle {
namespace {

void AppendEntry(std::u16string& text, std::int32_t value) {
  char cell[16];
  const int length = std::snprintf(cell, sizeof cell, " %7d", static_cast<int>(value));
  text.append(cell, cell + length);
}

Status ShowMatrixDialog(Program& program, bool show_index_matrix) {
  program.ShowIndexMatrix = show_index_matrix;
  program.controls.ShowDialogText(FillMatrixText(program));
  return Status::Ok();
}

}  // namespace

std::u16string FillMatrixText(const Program& program) {
  const int width = std::clamp(program.MatrixWidth, 0, kMatrixEdge);
  const int height = std::clamp(program.MatrixHeight, 0, kMatrixEdge);
  const Matrix64& matrix = program.ShowIndexMatrix ? program.IndexMatrix : program.ThresholdMatrix;
  std::u16string text;
  text.reserve(static_cast<std::size_t>(height) * static_cast<std::size_t>(8 * width + 2));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) AppendEntry(text, matrix[CellIndex(x, y)]);
    text += u"\r\n";
  }
  return text;
}

Status ShowThresholdMatrix(Program& program) { return ShowMatrixDialog(program, false); }

Status ShowIndexMatrixDialog(Program& program) { return ShowMatrixDialog(program, true); }

}  // namespace tramelle
