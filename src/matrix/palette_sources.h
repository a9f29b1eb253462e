// Where palettes come from, short of a file: the built-in palettes by name,
// single colours and lists of colours as text.
//
// A colour is "#rgb" or "#rrggbb" (hex digits of either case; "#c00" is
// "#cc0000") or one of the 148 CSS colour names, any case ("teal",
// "RebeccaPurple"). A colour list holds colours separated by spaces or commas;
// an entry that shows otherwise than it is written is "written=shown"
// ("#f00=#b03030"). The built-in palettes carry the colours their
// communities publish, in the order they publish them.
#pragma once

#include <span>
#include <string_view>

#include "base/status_or.h"
#include "matrix/palette.h"

namespace tramelle {

struct BuiltInPaletteInfo {
  std::string_view name;
  int size;
  std::string_view title;  // what the colours are, a few words
};

// Every built-in palette, in the order the lists show them.
std::span<const BuiltInPaletteInfo> BuiltInPalettes();

// Refused for a name that is not built in; the message lists the names.
StatusOr<Palette> BuiltInPalette(std::string_view name);

StatusOr<ColourWord> ParseColour(std::string_view text);

// `source` names the list in messages (say "--palette").
StatusOr<Palette> ParseColourList(std::string_view text, std::string_view source);

}  // namespace tramelle
