/*
 * Turns the text of a palette setting into a palette by trying each reading in a fixed order, and
 * writes a palette back as text. Built-in names are tried before files and lists, and a lone
 * unknown word is refused as a name instead of as a broken list.
 */
#include "app/palette_spec.h"

#include <utility>

#include "matrix/palette_files.h"
#include "matrix/palette_sources.h"

namespace tramelle {
namespace {

bool HasPictureSuffix(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == name.npos) return false;
  std::string suffix(name.substr(dot));
  // Lowers ASCII letters only, whatever the locale, so "A.PNG" counts as a picture.
  for (char& c : suffix) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return suffix == ".png" || suffix == ".jpg" || suffix == ".jpeg" || suffix == ".bmp" ||
         suffix == ".ppm";
}

}  // namespace

bool NamesPaletteFile(std::string_view spec) {
  return IsPaletteFileName(spec) || HasPictureSuffix(spec) || spec.find('/') != spec.npos;
}

StatusOr<std::optional<Palette>> ResolvePaletteSpec(std::string_view spec,
                                                    const PaletteFileReader& read_file) {
  if (spec == "levels") return std::optional<Palette>();
  if (StatusOr<Palette> built_in = BuiltInPalette(spec); built_in.ok())
    return std::optional<Palette>(std::move(built_in).value());
  // A single word that is no colour was meant as a built-in name.
  const bool meant_as_name =
      !NamesPaletteFile(spec) && spec.find_first_of("#, =") == spec.npos && !ParseColour(spec).ok();
  if (!NamesPaletteFile(spec) && !meant_as_name) {
    // The setting's name is handed to the parser, so its refusal is returned as it is; the other
    // refusals get the prefix below.
    StatusOr<Palette> listed = ParseColourList(spec, "--palette");
    if (!listed.ok()) return listed.status();
    return std::optional<Palette>(std::move(listed).value());
  }
  // A word meant as a name has already failed as a built-in above, so this second call serves to
  // fetch its refusal.
  StatusOr<Palette> palette = meant_as_name ? BuiltInPalette(spec) : read_file(std::string(spec));
  if (!palette.ok()) return Status::Error("--palette: " + palette.status().english());
  return std::optional<Palette>(std::move(palette).value());
}

std::string ColourListOf(const Palette& palette) {
  std::string list;
  for (const PaletteEntry& entry : palette.entries()) {
    if (!list.empty()) list += ' ';
    list += HexText(entry.written);
    // An entry written white but shown as #f0f0e0 becomes "#ffffff=#f0f0e0".
    if (entry.shown != entry.written) list += '=' + HexText(entry.shown);
  }
  return list;
}

}  // namespace tramelle
