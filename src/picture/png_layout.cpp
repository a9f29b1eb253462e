/*
 * Picks a PNG layout that stores a picture's colours exactly, and packs rows into it. Colours are
 * gathered in a hash index of at most 256 entries that also keeps where each was first met; one
 * colour more marks it full, which leads to RGB. Otherwise grey or palette is chosen from the
 * colours, or from a palette or grid given by the caller. The packer finds pixel values through
 * the layout's index, so a grey layout needs its index too.
 */
#include "picture/internal/png_layout.h"

#include <algorithm>
#include <utility>

namespace tramelle::detail {
namespace {

// The step between two neighbouring greys of a `depth`-bit grey scale
// spread over 0..255.
constexpr int GreyStep(int depth) { return 255 / ((1 << depth) - 1); }

int PaletteDepth(std::size_t colours) {
  if (colours <= 2) return 1;
  if (colours <= 4) return 2;
  if (colours <= 16) return 4;
  return 8;
}

// The fewest bits of a grey scale that holds every colour exactly, or 0 when
// some colour is not grey.
int GreyDepth(const std::vector<ColourWord>& colours) {
  // The steps are 255, 85, 17 and 1, each dividing the one before, so raising the depth for one
  // grey keeps the earlier ones exact: 0 and 85 need 2 bits, and a further 17 makes it 4.
  int depth = 1;
  for (const ColourWord c : colours) {
    const int grey = RedOf(c);
    if (GreenOf(c) != grey || BlueOf(c) != grey) return 0;
    while (depth < 8 && grey % GreyStep(depth) != 0) depth *= 2;
  }
  return depth;
}

}  // namespace

bool ColourIndex::Add(ColourWord colour, std::uint64_t position) {
  if (full_) return false;
  // Zero marks an empty slot, so colours are stored plus one and black becomes 1.
  const std::uint32_t key = colour + 1;
  for (std::size_t slot = SlotOf(colour);; slot = (slot + 1) & (kSlots - 1)) {
    if (keys_[slot] == key) {
      std::uint64_t& first = positions_[indices_[slot]];
      // Positions need not arrive in rising order, and Sort needs the earliest.
      first = std::min(first, position);
      return true;
    }
    if (keys_[slot] != 0) continue;
    if (colours_.size() == 256) {
      full_ = true;
      return false;
    }
    keys_[slot] = key;
    indices_[slot] = static_cast<std::uint8_t>(colours_.size());
    colours_.push_back(colour);
    positions_.push_back(position);
    return true;
  }
}

bool ColourIndex::AddAll(std::span<const ColourWord> pixels, std::uint64_t first) {
  ColourWord last = ~ColourWord{0};
  for (std::size_t x = 0; x < pixels.size(); ++x) {
    if (pixels[x] == last) continue;  // dithered canvases run in long spans of one colour
    last = pixels[x];
    if (!Add(last, first + x)) return false;
  }
  return true;
}

bool ColourIndex::AddAll(const ColourIndex& other) {
  for (std::size_t i = 0; i < other.colours_.size(); ++i) {
    if (!Add(other.colours_[i], other.positions_[i])) return false;
  }
  // The other index may have met colours it could not list, so its overflow carries over even when
  // its listed ones fit here.
  if (other.full_) full_ = true;
  return !full_;
}

// Renumbers the colours by first appearance, so that the order of adding does not show in the
// palette. The index must not be full, since Add would then refuse each colour and leave the list
// empty.
void ColourIndex::Sort() {
  std::vector<std::pair<std::uint64_t, ColourWord>> seen;
  for (std::size_t i = 0; i < colours_.size(); ++i) seen.emplace_back(positions_[i], colours_[i]);
  std::sort(seen.begin(), seen.end());  // positions differ: one pixel, one colour
  colours_.clear();
  positions_.clear();
  keys_.fill(0);
  for (const auto& [position, colour] : seen) Add(colour, position);
}

int ColourIndex::Find(ColourWord colour) const {
  const std::uint32_t key = colour + 1;
  for (std::size_t slot = SlotOf(colour);; slot = (slot + 1) & (kSlots - 1)) {
    if (keys_[slot] == key) return indices_[slot];
    if (keys_[slot] == 0) return -1;
  }
}

ColourIndex ColourIndex::OfPalette(std::span<const ColourWord> palette) {
  ColourIndex index;
  for (std::size_t k = 0; k < palette.size() && k < 256; ++k) {
    const ColourWord colour = palette[k];
    const std::uint32_t key = colour + 1;
    std::size_t slot = SlotOf(colour);
    while (index.keys_[slot] != 0 && index.keys_[slot] != key) slot = (slot + 1) & (kSlots - 1);
    // A repeated colour keeps its first place: for a palette A, B, A, Find gives 0 for A while the
    // list holds three entries.
    if (index.keys_[slot] == 0) {
      index.keys_[slot] = key;
      index.indices_[slot] = static_cast<std::uint8_t>(k);
    }
    // Every entry stands in the list, a repeated one too, so that the
    // file's palette is the whole palette.
    index.colours_.push_back(colour);
    index.positions_.push_back(k);
  }
  return index;
}

PngLayout ChoosePngLayout(const Surface& picture, bool has_alpha) {
  if (has_alpha) {
    PngLayout layout;
    layout.kind = PngLayout::Kind::kRgba;
    return layout;
  }
  ColourIndex index;
  index.AddAll(picture.Pixels());
  return PngLayoutOfColours(std::move(index));
}

PngLayout PngLayoutOfColours(ColourIndex index) {
  PngLayout layout;
  if (index.full()) return layout;  // RGB
  layout.index = std::move(index);
  layout.index.Sort();
  const int palette_depth = PaletteDepth(layout.index.colours().size());
  const int grey_depth = GreyDepth(layout.index.colours());
  // At equal depth grey wins, as it needs no palette chunk. Black and white take 1 bit either way
  // and become grey; greys 0 and 17 need 4 bits as grey but 1 as a palette, and become a palette.
  if (grey_depth != 0 && grey_depth <= palette_depth) {
    layout.kind = PngLayout::Kind::kGrey;
    layout.bit_depth = grey_depth;
  } else {
    layout.kind = PngLayout::Kind::kPalette;
    layout.bit_depth = palette_depth;
  }
  return layout;
}

PngLayout PngLayoutWithPalette(ColourIndex index, std::span<const ColourWord> palette) {
  if (palette.empty() || palette.size() > 256 || index.full())
    return PngLayoutOfColours(std::move(index));
  ColourIndex fixed = ColourIndex::OfPalette(palette);
  for (const ColourWord c : index.colours()) {
    if (fixed.Find(c) < 0) return PngLayoutOfColours(std::move(index));
  }
  PngLayout layout;
  layout.kind = PngLayout::Kind::kPalette;
  // The depth follows the whole palette, not the colours in use: 20 entries take 8 bits even if
  // the picture shows three.
  layout.bit_depth = PaletteDepth(palette.size());
  layout.index = std::move(fixed);
  return layout;
}

bool SameLayout(const PngLayout& a, const PngLayout& b) {
  if (a.kind != b.kind || a.bit_depth != b.bit_depth) return false;
  // Grey values depend on the depth alone, so the colour lists matter only for palettes.
  return a.kind != PngLayout::Kind::kPalette || a.index.colours() == b.index.colours();
}

PngLayout PngLayoutOnGrid(ColourIndex used, std::span<const ColourWord> grid) {
  if (grid.empty() || grid.size() > 256 || used.full()) return PngLayoutOfColours(std::move(used));
  std::vector<bool> on_canvas(grid.size(), false);
  const ColourIndex fixed = ColourIndex::OfPalette(grid);
  for (const ColourWord c : used.colours()) {
    const int k = fixed.Find(c);
    if (k < 0) return PngLayoutOfColours(std::move(used));
    on_canvas[static_cast<std::size_t>(k)] = true;
  }
  const PngLayout alone = PngLayoutOfColours(used);
  if (alone.kind == PngLayout::Kind::kGrey) return alone;
  PngLayout layout;
  layout.kind = PngLayout::Kind::kPalette;
  layout.bit_depth = alone.bit_depth;
  // The full grid is kept when it costs no more bits: five colours on a grid of 12 take 4 bits
  // either way. On a grid of 27 only those five are listed, in grid order, to stay at 4 bits
  // instead of 8.
  if (PaletteDepth(grid.size()) == layout.bit_depth) {
    layout.index = fixed;
    return layout;
  }
  std::vector<ColourWord> entries;
  for (std::size_t k = 0; k < grid.size(); ++k) {
    if (on_canvas[k]) entries.push_back(grid[k]);
  }
  layout.index = ColourIndex::OfPalette(entries);
  return layout;
}

bool PackPngRow(std::span<const ColourWord> row, const PngLayout& layout, std::uint8_t* out,
                std::array<bool, 256>* used) {
  const int depth = layout.bit_depth;
  const bool grey = layout.kind == PngLayout::Kind::kGrey;
  const int step = depth < 8 ? GreyStep(depth) : 1;
  // The value of each colour met, kept by a hash of the colour for the next
  // pixels of it: a dithered row changes colour at almost every pixel, among
  // few colours, and a lookup in the index costs more than this one.
  constexpr int kSeenBits = 6;
  std::array<ColourWord, std::size_t{1} << kSeenBits> seen_colour;
  seen_colour.fill(~ColourWord{0});  // no colour word: their top byte is 0
  std::array<int, std::size_t{1} << kSeenBits> seen_value{};
  const auto value_of = [&](ColourWord c) {
    const std::size_t slot = (c * 0x9E3779B1u) >> (32 - kSeenBits);
    if (seen_colour[slot] == c) return seen_value[slot];
    int value = layout.index.Find(c);
    if (value < 0) return value;
    // Marks the index entry, not the grey value that may replace it below. Cache hits skip this,
    // as the colour was marked when it entered the cache in this same call.
    if (used != nullptr) (*used)[static_cast<std::size_t>(value)] = true;
    if (grey) value = RedOf(c) / step;
    seen_colour[slot] = c;
    seen_value[slot] = value;
    return value;
  };
  if (depth == 8) {
    for (std::size_t x = 0; x < row.size(); ++x) {
      const int value = value_of(row[x]);
      if (value < 0) return false;
      out[x] = static_cast<std::uint8_t>(value);
    }
    return true;
  }
  // Several pixels a byte, the first in the highest bits.
  const int per_byte_bits = depth == 1 ? 3 : depth == 2 ? 2 : 1;
  const std::size_t per_byte_mask = (std::size_t{1} << per_byte_bits) - 1;
  // Pixels are merged in with OR, so the bytes must start at zero; spare bits at the row's end
  // stay zero.
  std::fill_n(out, (row.size() * static_cast<std::size_t>(depth) + 7) / 8, std::uint8_t{0});
  for (std::size_t x = 0; x < row.size(); ++x) {
    const int value = value_of(row[x]);
    if (value < 0) return false;
    // At depth 2, pixel 5 is the second in byte 1, and 8 - 2 * (1 + 1) shifts it by 4.
    const int shift = 8 - depth * (1 + static_cast<int>(x & per_byte_mask));
    out[x >> per_byte_bits] |= static_cast<std::uint8_t>(value << shift);
  }
  return true;
}

}  // namespace tramelle::detail
