// What --palette names, made into a palette, and a palette written back as
// a colour list.
//
// In this order: "levels" (no palette: the level boxes), a built-in name, a
// file (a name ending in a palette file's type, .gpl .hex .pal .act, or in
// a picture's, .png .jpg .jpeg .bmp .ppm, or holding a '/'), else a list of
// colours. A picture gives its distinct colours in reading order, at most
// 256 of them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/status_or.h"
#include "matrix/palette.h"

namespace tramelle {

// Whether `spec` names a file, read only when the step runs.
bool NamesPaletteFile(std::string_view spec);

// The palette `spec` names; none for "levels". Names and lists are judged
// without reading anything. A refusal begins with "--palette".
StatusOr<std::optional<Palette>> ResolvePaletteSpec(std::string_view spec);

// The palette of the file at `path`: a palette file by its type, any other
// name read as a picture. A refusal names the file (and the line).
StatusOr<Palette> ReadPaletteFile(const std::string& path);

// The colour list that ParseColourList makes `palette` of again, entry for
// entry: "#rrggbb" each, "#rrggbb=#rrggbb" where an entry shows otherwise
// than it is written, separated by blanks.
std::string ColourListOf(const Palette& palette);

}  // namespace tramelle
