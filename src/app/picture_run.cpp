/*
 * Joins a plain-data panel to a program and passes settings and button presses on to them.
 * Settings go in first and are read when a button is pressed.
 */
#include "app/picture_run.h"

#include <array>
#include <utility>

#include "app/control_ids.h"
#include "app/dispatch.h"
#include "matrix/matrix_text_file.h"

namespace tramelle {

// panel_ is declared before program_, so it is already built when the program receives it;
// swapping the two members would break that.
PictureRun::PictureRun(Surface picture) : program_(panel_, std::move(picture)) {}

PictureRun::PictureRun(Surface picture, Surface canvas)
    : program_(panel_, std::move(picture), std::move(canvas)) {}

PictureRun::PictureRun(Surface picture, Surface canvas, Program::CanvasAsGiven as_given)
    : program_(panel_, std::move(picture), std::move(canvas), as_given) {}

PictureRun::PictureRun(NoPicture)
    : program_(panel_, Surface(), Surface(), Program::CanvasAsGiven::kYes) {}

void PictureRun::Apply(const ActionRecord::Settings& settings) {
  // The order must match settings.boxes, which is read by the same index: red, green, blue, size.
  constexpr std::array<int, 4> kBoxes = {kRedLevelBox, kGreenLevelBox, kBlueLevelBox,
                                         kMatrixSizeBox};
  for (std::size_t i = 0; i < kBoxes.size(); ++i) panel_.SetBoxText(kBoxes[i], settings.boxes[i]);
  panel_.SetGreenEmphasisOn(settings.green_emphasis);
  program_.LinearLight = settings.linear_light;
  program_.Serpentine = settings.serpentine;
}

Status PictureRun::UseMatrixText(std::string_view text) {
  // Parsing fills a local matrix, so a text refused halfway leaves CustomMatrix untouched.
  TextMatrix matrix;
  if (Status status = ParseMatrixText(text, matrix); !status.ok()) return status;
  program_.CustomMatrix = matrix;
  return Status::Ok();
}

Status PictureRun::Press(int id) { return OnCommand(program_, id, kButtonClicked); }

StatusOr<bool> PictureRun::PressGrey(int id, GreyPlane source, MutableGreyPlane canvas) {
  return OnGreyPress(program_, id, source, canvas);
}

}  // namespace tramelle
