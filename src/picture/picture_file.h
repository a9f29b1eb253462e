// Pictures read for --picture and canvases written for --save: PNG through
// libpng, JPEG through libjpeg, BMP and PPM by the readers and writers here.
//
// Reading accepts PNG, JPEG, BMP and PPM whose content matches the file's
// name; the size is checked against the limits below before any pixel memory
// is taken, and the picture is decoded straight into its surface. A picture
// with transparency is laid over white. A file that is missing, unreadable,
// empty, not a regular file, truncated, corrupt, too large or of another type
// than its name says gives no picture, only the reason.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "surface/surface.h"

namespace tramelle {

inline constexpr int kMaxPictureEdge = 16384;
inline constexpr std::int64_t kMaxPicturePixels = 70'000'000;

struct PictureLimits {
  int max_edge = kMaxPictureEdge;
  std::int64_t max_pixels = kMaxPicturePixels;
};

enum class PictureFormat { kPng, kJpeg, kBmp, kPpm };

// The format a file name asks for, by its suffix (case ignored): .png, .jpg,
// .jpeg, .bmp, .ppm.
std::optional<PictureFormat> PictureFormatOfName(std::string_view path);

struct LoadedPicture {
  std::optional<Surface> picture;
  std::string error;  // the reason when there is no picture, lowercase
};

class ByteSource;

LoadedPicture LoadPictureFile(const std::string& path, const PictureLimits& limits = {});

// The part of LoadPictureFile after the file is open: `source` holds the
// bytes of a file whose name asks for `format`.
LoadedPicture DecodePicture(ByteSource& source, PictureFormat format,
                            const PictureLimits& limits = {});
// The same for a file's bytes in memory.
LoadedPicture DecodePicture(std::span<const std::uint8_t> bytes, PictureFormat format,
                            const PictureLimits& limits = {});

// Writes `picture` to `path` in the format its suffix names (.png, .ppm as
// binary P6, .bmp). The file appears whole or not at all: an existing file
// is replaced only once the new one is complete. Returns the reason of a
// failure, or an empty text.
std::string SavePictureFile(const Surface& picture, const std::string& path);

}  // namespace tramelle
