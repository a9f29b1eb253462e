// Pictures read for --picture and canvases written for --save: PNG through
// libpng, JPEG through libjpeg, BMP and PPM by the readers and writers here.
//
// Reading accepts PNG, JPEG, BMP and PPM whose content matches the file's
// name; the size is checked against the limits below before any pixel memory
// is taken, and the picture is decoded straight into its surface. A picture
// with transparency is laid over white. A file that is missing, unreadable,
// empty, not a regular file, truncated, corrupt, too large or of another type
// than its name says is refused with the reason, and the picture given to
// fill is left as it was.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/status.h"
#include "surface/surface.h"

namespace tramelle {

inline constexpr int kMaxPictureEdge = 16384;
inline constexpr std::int64_t kMaxPicturePixels = 70'000'000;

struct PictureLimits {
  int max_edge = kMaxPictureEdge;
  std::int64_t max_pixels = kMaxPicturePixels;
  // The most decoding a file may cost, in pixels: rows decoded, and a JPEG's
  // scans counted by the blocks they pass over. Without it every picture
  // within the limits above is read whole; a fuzzer sets it, so that large
  // pictures are refused soon after their header.
  std::int64_t max_work = INT64_MAX;
};

enum class PictureFormat { kPng, kJpeg, kBmp, kPpm };

// The format a file name asks for, by its suffix (case ignored): .png, .jpg,
// .jpeg, .bmp, .ppm.
std::optional<PictureFormat> PictureFormatOfName(std::string_view path);

class ByteSource;

// Reads the picture file at `path` into `picture`. A refusal says
// `cannot read picture "PATH": REASON`.
[[nodiscard]] Status LoadPictureFile(const std::string& path, Surface& picture,
                                     const PictureLimits& limits = {});

// The part of LoadPictureFile after the file is open: `source` holds the
// bytes of a file whose name asks for `format`. A refusal is the reason
// alone.
[[nodiscard]] Status DecodePicture(ByteSource& source, PictureFormat format, Surface& picture,
                                   const PictureLimits& limits = {});
// The same for a file's bytes in memory.
[[nodiscard]] Status DecodePicture(std::span<const std::uint8_t> bytes, PictureFormat format,
                                   Surface& picture, const PictureLimits& limits = {});

// Writes `picture` to `path` in the format its suffix names (.png, .ppm as
// binary P6, .bmp). The file appears whole or not at all: an existing file
// is replaced only once the new one is complete. A refusal says
// `cannot save "PATH": REASON`.
[[nodiscard]] Status SavePictureFile(const Surface& picture, const std::string& path);

}  // namespace tramelle
