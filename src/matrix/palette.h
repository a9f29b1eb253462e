// A palette: the colours a device or a style has, in their order.
//
// An ordered list of 1..256 entries. Each entry holds the colour written to
// the file and the colour the device shows for it (a measured e-ink colour,
// say), which is the written colour unless given otherwise: the methods mix
// and compare shown colours and write written ones. Entry k stays entry k
// everywhere, used or not, so that index k of an indexed file is entry k;
// entries may repeat a colour.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "base/status_or.h"
#include "surface/surface.h"

namespace tramelle {

inline constexpr int kMaxPaletteSize = 256;

struct PaletteEntry {
  ColourWord written = 0;
  ColourWord shown = 0;
  friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};

class Palette {
 public:
  // Refused with an empty list or more than kMaxPaletteSize entries;
  // `source` names where the entries came from in the message.
  static StatusOr<Palette> Make(std::vector<PaletteEntry> entries, std::string_view source);
  // Entries that show as they are written.
  static StatusOr<Palette> OfColours(std::span<const ColourWord> colours, std::string_view source);

  int size() const { return static_cast<int>(entries_.size()); }
  std::span<const PaletteEntry> entries() const { return entries_; }
  // 0 <= k < size().
  ColourWord written(int k) const { return entries_[static_cast<std::size_t>(k)].written; }
  ColourWord shown(int k) const { return entries_[static_cast<std::size_t>(k)].shown; }
  // True when some entry shows otherwise than it is written.
  bool HasShownColours() const;

  friend bool operator==(const Palette&, const Palette&) = default;

 private:
  explicit Palette(std::vector<PaletteEntry> entries) : entries_(std::move(entries)) {}
  std::vector<PaletteEntry> entries_;
};

// "#rrggbb", lowercase, as the palette sources read it back.
std::string HexText(ColourWord c);

}  // namespace tramelle
