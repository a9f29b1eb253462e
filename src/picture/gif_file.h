// GIF pictures through giflib: the first frame read, one frame written.
//
// Reading composes the first frame on a canvas of the file's screen size,
// white where the frame leaves the screen uncovered or its pixels are
// transparent (as every picture with transparency is laid over white). Both
// the screen and the frame are checked against the limits before any pixel
// memory is taken, and a frame's index outside its colour table is corrupt
// data. Writing gives a GIF89a of one frame whose global colour table holds
// the picture's colours, when there are at most 256 of them; a picture of
// more colours is refused. Bytes go through ByteSource and ByteSink (giflib's
// callbacks), never through giflib's own file handling.
#pragma once

#include "base/status.h"
#include "picture/file_bytes.h"
#include "picture/picture_file.h"
#include "surface/surface.h"

namespace tramelle::detail {

inline constexpr int kMaxGifColours = 256;

[[nodiscard]] Status ReadGif(ByteSource& source, const PictureLimits& limits, Surface& picture);
[[nodiscard]] Status WriteGif(const Surface& picture, ByteSink& sink);

}  // namespace tramelle::detail
