/*
 * Every palette is built through Make, which checks the number of entries and normalises them
 * before the private constructor takes them over; OfColours only pairs each colour with itself and
 * goes the same way.
 */
#include "matrix/palette.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace tramelle {

StatusOr<Palette> Palette::Make(std::vector<PaletteEntry> entries, std::string_view source) {
  const std::string where(source);
  if (entries.empty()) return Status::Error(where + ": no colours");
  if (entries.size() > static_cast<std::size_t>(kMaxPaletteSize)) {
    return Status::Error(where + ": " + std::to_string(entries.size()) +
                         " colours, more than the 256 a palette holds");
  }
  // With the top byte cleared, equality and HasShownColours depend on the 24 colour bits alone.
  for (PaletteEntry& entry : entries) {
    entry.written &= 0x00FFFFFFu;
    entry.shown &= 0x00FFFFFFu;
  }
  return Palette(std::move(entries));
}

StatusOr<Palette> Palette::OfColours(std::span<const ColourWord> colours, std::string_view source) {
  std::vector<PaletteEntry> entries;
  entries.reserve(colours.size());
  for (const ColourWord c : colours) entries.push_back({c, c});
  return Make(std::move(entries), source);
}

bool Palette::HasShownColours() const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [](const PaletteEntry& e) { return e.written != e.shown; });
}

std::string HexText(ColourWord c) {
  // Seven characters and the terminating null fill this exactly.
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", RedOf(c), GreenOf(c), BlueOf(c));
  return text;
}

}  // namespace tramelle
