// What a palette setting names, made into a palette, and a palette written
// back as a colour list.
//
// In this order: "levels" (no palette: the level boxes), a built-in name, a
// file (a name ending in a palette file's type, .gpl .hex .pal .act, or in
// a picture's, .png .jpg .jpeg .bmp .ppm, or holding a '/'), else a list of
// colours. A picture gives its distinct colours in reading order, at most
// 256 of them. Refusals begin with "--palette", the setting's name on the
// command line, which every front end shows as it is.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/status_or.h"
#include "matrix/palette.h"

namespace tramelle {

// Whether `spec` names a file, read only when the palette is chosen.
bool NamesPaletteFile(std::string_view spec);

// Reads the palette of a file, by the suffix of its name: a palette file's
// colours, or a picture's distinct colours.
using PaletteFileReader = std::function<StatusOr<Palette>(const std::string& path)>;

// The palette `spec` names; none for "levels". Names and lists are judged
// without reading anything; a file is read by `read_file`, whose refusal is
// given after "--palette: ".
StatusOr<std::optional<Palette>> ResolvePaletteSpec(std::string_view spec,
                                                    const PaletteFileReader& read_file);

// The palette of the file at `path`, read from the file system: a palette
// file by its type (a regular file of at most 1 MiB), any other name read
// as a picture. A refusal names the file (and the line). Not in the page's
// build, which reads no files.
StatusOr<Palette> ReadPaletteFile(const std::string& path);

// ResolvePaletteSpec reading files with ReadPaletteFile.
StatusOr<std::optional<Palette>> ResolvePaletteSpec(std::string_view spec);

// The colour list that ParseColourList makes `palette` of again, entry for
// entry: "#rrggbb" each, "#rrggbb=#rrggbb" where an entry shows otherwise
// than it is written, separated by blanks.
std::string ColourListOf(const Palette& palette);

}  // namespace tramelle
