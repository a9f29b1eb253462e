// What cameras and editors store beside the pixels: the EXIF orientation
// (through libexif) and the name of an ICC colour profile (through lcms2).
// Both libraries are Debian's, kept up to date for the hostile files they
// are given; only the one tag and the one text are read from them.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tramelle::detail {

// The orientation tag (1..8) of EXIF data, as a JPEG's APP1 segment holds it
// ("Exif\0\0" and a TIFF structure) or, with `tiff_only`, a PNG's eXIf chunk
// (the TIFF structure alone). 1 when there is none or the data is damaged.
int ExifOrientation(std::span<const std::uint8_t> exif, bool tiff_only);

// The description of an ICC profile when it is not an sRGB one, "unnamed"
// when it has none or cannot be read; empty for sRGB.
std::string NonSrgbProfileName(std::span<const std::uint8_t> icc);

}  // namespace tramelle::detail
