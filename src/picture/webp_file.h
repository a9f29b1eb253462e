// WebP pictures through libwebp: lossy and lossless files read (an
// animation's first frame, as its canvas shows it), lossless files written.
//
// Reading takes the picture's size from the file's header and checks it
// against the limits before the file's bytes are taken into memory; a picture
// with transparency is laid over white. Writing gives a lossless WebP, which
// holds every pixel exactly, of a picture at most 16383 pixels a side.
#pragma once

#include "base/status.h"
#include "picture/file_bytes.h"
#include "picture/picture_file.h"
#include "surface/surface.h"

namespace tramelle::detail {

inline constexpr int kMaxWebpEdge = 16383;

[[nodiscard]] Status ReadWebp(ByteSource& source, const PictureLimits& limits, Surface& picture);
[[nodiscard]] Status WriteWebp(const Surface& picture, ByteSink& sink);

}  // namespace tramelle::detail
