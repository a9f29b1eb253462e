// The built-in photograph and the decoder of its bitmap layout.
//
// The program carries the photograph as a device-independent bitmap without
// a file header: a 40-byte information header, then 24-bit rows stored from
// the bottom of the picture up, each pixel as blue, green, red bytes and each
// row padded to a multiple of 4 bytes. Its bytes are compiled in from
// res/kodomo.bmp; nothing is read from disk at run time.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "surface/surface.h"

namespace tramelle {

// The 480040 bytes of the built-in bitmap.
std::span<const std::uint8_t> BuiltInPictureBytes();

// Decodes an uncompressed 24-bit bitmap laid out as above (a negative height
// means rows stored from the top). Returns nothing when the bytes do not hold
// such a bitmap in full.
std::optional<Surface> DecodeDib(std::span<const std::uint8_t> dib);

// Makes the built-in photograph the content of `source`, which becomes 400x400.
void LoadPicture(Surface& source);

}  // namespace tramelle
