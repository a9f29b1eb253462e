/*
 * Shows the stored matrices or the supercell pattern as dialog text, without drawing on the
 * canvas.
 */
#include "app/commands.h"
#include "inspect/matrix_text.h"
#include "inspect/supercell_text.h"

namespace tramelle {
namespace {

Status ShowMatrixDialog(Program& program, bool show_index_matrix) {
  program.ShowIndexMatrix = show_index_matrix;
  // Both views share the extent set by the last command that changed it, and only that corner of
  // the matrix becomes text.
  const Matrix64& matrix = show_index_matrix ? program.IndexMatrix : program.ThresholdMatrix;
  program.controls.ShowDialogText(
      FillMatrixText(matrix, program.MatrixWidth, program.MatrixHeight));
  return Status::Ok();
}

}  // namespace

Status ShowThresholdMatrix(Program& program) { return ShowMatrixDialog(program, false); }

Status ShowIndexMatrixDialog(Program& program) { return ShowMatrixDialog(program, true); }

Status ShowSupercellPattern(Program& program) {
  program.controls.ShowDialogText(FillSupercellText());
  return Status::Ok();
}

}  // namespace tramelle
