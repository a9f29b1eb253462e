/*
 * Decodes a bitmap held in memory into a surface of colour words, and loads the built-in picture
 * through the same decoder. DecodeDib checks the header fields and the total length before it
 * takes pixel memory, so the row loop can read without further bounds checks. Bytes after the last
 * row are ignored.
 */
#include "surface/picture.h"

#include <cassert>
#include <cstddef>

namespace tramelle {
namespace {

// The bytes are joined as unsigned values, so a top byte of 0x80 or more is not shifted into a
// sign bit. The caller makes sure that four bytes follow `offset`.
std::int32_t ReadLe32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(bytes[offset]) |
                                   static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
                                   static_cast<std::uint32_t>(bytes[offset + 2]) << 16 |
                                   static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
}

int ReadLe16(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return bytes[offset] | bytes[offset + 1] << 8;
}

constexpr std::size_t kInfoHeaderSize = 40;
// Bounds the size sums below: at most 98304 bytes a row times 32768 rows, about 3.2 billion, which
// fits even a 32-bit size_t.
constexpr int kMaxDibEdge = 1 << 15;

}  // namespace

std::optional<Surface> DecodeDib(std::span<const std::uint8_t> dib) {
  if (dib.size() < kInfoHeaderSize || ReadLe32(dib, 0) != static_cast<int>(kInfoHeaderSize)) {
    return std::nullopt;
  }
  const std::int32_t width = ReadLe32(dib, 4);
  const std::int32_t stored_height = ReadLe32(dib, 8);
  const bool bottom_up = stored_height > 0;
  // This value has no positive counterpart in 32 bits, so negating it below would overflow.
  if (stored_height == INT32_MIN) return std::nullopt;
  const std::int32_t height = bottom_up ? stored_height : -stored_height;
  if (width <= 0 || height <= 0 || width > kMaxDibEdge || height > kMaxDibEdge) return std::nullopt;
  if (ReadLe16(dib, 12) != 1 || ReadLe16(dib, 14) != 24 || ReadLe32(dib, 16) != 0) {
    return std::nullopt;
  }
  // A colour table is meaningless at 24 bits; when one is declared it is skipped.
  const std::int32_t colours_used = ReadLe32(dib, 32);
  if (colours_used < 0 || colours_used > 256) return std::nullopt;
  const std::size_t first_row = kInfoHeaderSize + 4 * static_cast<std::size_t>(colours_used);
  // Rounds up to a multiple of 4: a width of 5 has 15 colour bytes and takes 16.
  const std::size_t row_bytes = (3 * static_cast<std::size_t>(width) + 3) / 4 * 4;
  if (dib.size() < first_row + row_bytes * static_cast<std::size_t>(height)) return std::nullopt;

  Surface picture = Surface::Uninitialized(width, height);  // every row is written below
  for (int y = 0; y < height; ++y) {
    // In a bottom-up picture 400 rows high, the top row y = 0 is stored row 399.
    const int stored_row = bottom_up ? height - 1 - y : y;
    const std::uint8_t* row =
        dib.data() + first_row + static_cast<std::size_t>(stored_row) * row_bytes;
    auto out = picture.Row(y);
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* bgr = row + 3 * static_cast<std::size_t>(x);
      out[static_cast<std::size_t>(x)] = PackColour(bgr[2], bgr[1], bgr[0]);
    }
  }
  return picture;
}

void LoadPicture(Surface& source) {
  std::optional<Surface> picture = DecodeDib(BuiltInPictureBytes());
  assert(picture && picture->width() == kPictureSize && picture->height() == kPictureSize);
  source = std::move(*picture);
}

}  // namespace tramelle
