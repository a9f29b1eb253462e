/*
 * Handles the commands that show, grey or clear the picture without any dithering, each ending in
 * a repaint request.
 */
#include "app/commands.h"
#include "surface/grey.h"

namespace tramelle {

Status ShowSourcePicture(Program& program) {
  CopyPicture(program.SourceSurface, program.CanvasSurface);
  program.controls.RequestRepaint();
  return Status::Ok();
}

Status ConvertSourceToGrey(Program& program) {
  WriteGreyPicture(program.SourceSurface, program.CanvasSurface, program.GreenEmphasis);
  program.controls.RequestRepaint();
  return Status::Ok();
}

void ClearCanvas(Program& program) {
  program.CanvasSurface.Fill(kWhite);
  // The white canvas holds no command's result, so the recorded id goes back to 0.
  program.CanvasCommand = 0;
  program.Actions.RightClick();
  program.controls.RequestRepaint();
}

}  // namespace tramelle
