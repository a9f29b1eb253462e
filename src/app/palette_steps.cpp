/*
 * Carries out a palette choice in three steps: make the palette, set it on the program, record the
 * action. Making it comes first because it is the step that can fail, and a failure returns before
 * either of the others.
 */
#include "app/palette_steps.h"

#include <filesystem>
#include <optional>
#include <utility>

#include "app/command_table.h"
#include "app/palette_program.h"
#include "app/palette_spec.h"
#include "matrix/palette_choice.h"
#include "matrix/palette_sources.h"

namespace tramelle {

Status SelectPalette(Program& program, std::string_view name) {
  // Stays empty for "levels", which SetPalette takes as no palette.
  std::optional<Palette> palette;
  if (name != "levels") {
    StatusOr<Palette> built_in = BuiltInPalette(name);
    if (!built_in.ok()) return built_in.status();
    palette = std::move(built_in).value();
  }
  SetPalette(program, std::move(palette));
  program.Actions.PaletteSpec(std::string(name));
  return Status::Ok();
}

Status SelectPaletteFile(Program& program, const std::string& path) {
  std::error_code error;
  // The error_code form reports failure instead of throwing; the path is then used as given. An
  // absolute path keeps the recorded command valid from another working directory.
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) absolute = path;
  StatusOr<Palette> palette = ReadPaletteFile(absolute.string());
  if (!palette.ok()) return palette.status();
  SetPalette(program, std::move(palette).value());
  // The command line takes a name with a '/' for a file, whatever its type.
  program.Actions.PaletteSpec(absolute.string());
  return Status::Ok();
}

Status SelectPaletteFromSource(Program& program, int count) {
  StatusOr<Palette> palette = ChoosePalette(program.SourceSurface, count);
  if (!palette.ok()) return palette.status();
  // The list must be written before the next line moves the palette away.
  std::string colours = ColourListOf(*palette);
  SetPalette(program, std::move(palette).value());
  program.Actions.PaletteFrom(count, std::move(colours));
  return Status::Ok();
}

void SelectMix(Program& program, PaletteMix mix) {
  SetMix(program, mix);
  program.Actions.Mix(std::string(PaletteMixName(mix)));
}

int MethodToRenderAgain(const Program& program) {
  const CommandRow* row = FindCommand(program.CanvasCommand);
  // A canvas made by a command of another kind also gives 0.
  return row != nullptr && row->kind == CommandKind::kMethod ? row->id : 0;
}

}  // namespace tramelle
