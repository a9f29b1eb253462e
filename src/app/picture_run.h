// One picture rendered in one call: a fresh program whose source is the
// given picture, its panel plain data set as a command line's steps set it,
// and buttons pressed as --press presses them. A front end that has pixels
// rather than files (a language binding) renders through it, so that its
// results are tramelle-cli's for the same picture and steps.
//
// The run owns its program; runs share nothing, so separate runs may work on
// separate threads at once.
#pragma once

#include <string_view>

#include "app/action_record.h"
#include "app/panel_state.h"
#include "app/program.h"
#include "base/status.h"
#include "base/status_or.h"
#include "surface/grey_plane.h"
#include "surface/surface.h"

namespace tramelle {

class PictureRun {
 public:
  // As tramelle-cli --picture: the program as right after start-up, with
  // `picture` as the source and a white canvas of its size.
  explicit PictureRun(Surface picture);
  // The same with the white canvas made in `canvas`'s memory, which must be
  // the picture's size (Program(panel, picture, canvas)).
  PictureRun(Surface picture, Surface canvas);
  // The same with the canvas as `canvas` holds it, for a run whose first
  // press is of a command that writes every pixel
  // (CommandRow::writes_every_pixel).
  PictureRun(Surface picture, Surface canvas, Program::CanvasAsGiven);
  // A run without a picture of its own (empty source and canvas), for
  // PressGrey alone.
  enum class NoPicture { kForGreyPresses };
  explicit PictureRun(NoPicture);
  PictureRun(const PictureRun&) = delete;
  PictureRun& operator=(const PictureRun&) = delete;

  // Sets the four boxes, the grey weights, the light and the serpentine
  // switch, as --red, --green, --blue, --size, --weights, --light and
  // --serpentine do. Nothing is checked here: the commands judge the boxes
  // when pressed.
  void Apply(const ActionRecord::Settings& settings);

  // Takes `text` as the custom command's matrix, as --matrix takes a file
  // holding it; a text that breaks a rule is refused with the line and
  // column, and the matrix in use stays.
  Status UseMatrixText(std::string_view text);

  // Presses the button of command `id`, as --press does.
  Status Press(int id);

  // The same for a grey picture given as `source` (every channel of the
  // picture its value), writing the grey result into `canvas`
  // (OnGreyPress): false, nothing written, where the command cannot; then
  // Press on the picture's colour words gives the result. The run's own
  // picture is not used, and may be empty.
  StatusOr<bool> PressGrey(int id, GreyPlane source, MutableGreyPlane canvas);

  Program& program() { return program_; }
  const Program& program() const { return program_; }

 private:
  PanelState panel_;
  Program program_;
};

}  // namespace tramelle
