// Palette files, read from their bytes.
//
//   .gpl  GIMP palette: a first line "GIMP Palette", then optional "Name:"
//         and "Columns:" lines, '#' comments and blank lines, and one colour
//         a line as three decimal numbers 0..255 (red, green, blue) and an
//         optional name. A line whose fourth to sixth words are numbers
//         0..255 too gives the colour the device shows in them
//         ("255 0 0  176 48 48  red"); GIMP reads those words as part of
//         the name, so the file stays a GIMP palette.
//   .hex  one colour a line as six hex digits, with or without '#'; a second
//         colour on the line, after spaces, is the shown one
//         ("ff0000 b03030"). Blank lines are skipped.
//   .pal  JASC palette: "JASC-PAL", "0100", the colour count, then one colour
//         a line as three decimal numbers (six with the shown colour, as in
//         .gpl); the count must match the lines.
//   .act  Adobe colour table: 256 colours of three bytes (red, green, blue),
//         optionally followed by the count of colours in use and the
//         transparent index as big-endian 16-bit numbers; without them all
//         256 are used.
// The format goes by the file name's extension, any case. Every refusal
// names the file, and the line where there is one.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/status_or.h"
#include "matrix/palette.h"

namespace tramelle {

// True for the extensions above; other files are pictures to the caller.
bool IsPaletteFileName(std::string_view file_name);

StatusOr<Palette> ParsePaletteFile(std::string_view file_name, std::span<const std::uint8_t> bytes);

}  // namespace tramelle
