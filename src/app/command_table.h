// The one table of commands. Each command is declared here once, with the
// name the command line calls it by and an English description; the
// dispatch, the command line, the window's menus and the tests read it.
#pragma once

#include <span>
#include <string_view>

#include "app/program.h"
#include "base/status.h"
#include "base/status_or.h"
#include "surface/grey_plane.h"

namespace tramelle {

// What a command does to the canvas: renders the picture by a method, shows
// or changes the picture itself, or only shows a text and leaves the canvas.
enum class CommandKind { kMethod, kPicture, kView };

struct CommandRow {
  int id;
  std::string_view cli_name;
  std::string_view description;  // one line, as a menu or --help shows it
  // What the literature calls the method (UTF-8), for a reader who knows the
  // field; a method of the typed matrix size is named without the size.
  std::string_view literature_name;
  // The whole-picture press; nullptr for a method whose press is its band
  // renderer over the source.
  Status (*operation)(Program&) = nullptr;
  CommandKind kind = CommandKind::kMethod;
  // Whether the command puts its own ranks or thresholds into the matrix
  // store, which the views then show.
  bool writes_matrix_store = false;
  // A method that renders in bands: its band operation (see commands.h),
  // which makes the renderer its press runs over the source, and a run that
  // streams its picture over rows never held whole. nullptr for a command
  // that needs the whole picture. A row with both presses by `operation`.
  RendererOr (*bands)(Program&, PictureExtent) = nullptr;
  // Whether a method decides each pixel by comparing it with a threshold
  // (which the pixel's explanation names); error diffusion does not.
  bool decides_by_threshold = true;
  // A method that treats the channels alike and on their own (each decided
  // only by its own values and levels): its press of a grey picture given
  // as one plane, written into another of its size, with the result every
  // channel of the press of the picture's colour words would have. Answers
  // false, nothing written, where the settings give colours (a palette,
  // level counts that differ); a refusal is the press's. nullptr for a
  // method without one.
  StatusOr<bool> (*grey_press)(Program&, GreyPlane, MutableGreyPlane) = nullptr;
  // Whether a press that is not refused writes every pixel of the canvas,
  // whatever the canvas held, with any settings: a run whose first step is
  // the press need not make the canvas white first.
  bool writes_every_pixel = false;
};

// Every command, in id order.
std::span<const CommandRow> CommandTable();

// The row of `id`, or nullptr.
const CommandRow* FindCommand(int id);
// Whether `id` is a command of kind kView: it leaves the canvas as it was.
bool IsViewCommand(int id);

// The row whose cli_name is `name`, or nullptr.
const CommandRow* FindCommandByName(std::string_view name);

}  // namespace tramelle
