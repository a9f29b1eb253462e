// GIF pictures through giflib: the first frame or every frame read, one
// frame or an animation written.
//
// Reading composes each frame on a canvas of the file's screen size, white
// where no frame has covered the screen or where its pixels are transparent
// (as every picture with transparency is laid over white), and follows each
// frame's disposal before the next is drawn: left in place, the frame's area
// restored to white, or the canvas restored to what it was before the frame.
// The screen and each frame are checked against the limits before any pixel
// memory is taken for them, the frames together within max_pixels, and a
// frame's index outside its colour table is corrupt data. The delays are
// kept in milliseconds (a GIF states hundredths of a second), and the loop
// count of a NETSCAPE2.0 extension.
//
// Writing gives a GIF89a whose global colour table is `palette` in its
// order, entry k at index k, used or not, when every pixel is one of its
// colours; otherwise the pictures' colours in the order they first appear,
// when there are at most 256 of them; more are refused. An animation's
// frames after the first are stored as the rectangle that changed from the
// frame before, left in place. Bytes go through ByteSource and ByteSink
// (giflib's callbacks), never through giflib's own file handling.
#pragma once

#include <span>

#include "base/status.h"
#include "base/status_or.h"
#include "picture/file_bytes.h"
#include "picture/picture_file.h"
#include "surface/animation.h"
#include "surface/surface.h"

namespace tramelle::detail {

inline constexpr int kMaxGifColours = 256;

// The first frame; `frame_count` is told how many frames the file holds
// (those after the first counted as far as the file can be read).
[[nodiscard]] Status ReadGif(ByteSource& source, const PictureLimits& limits, Surface& picture,
                             int& frame_count);
[[nodiscard]] StatusOr<Animation> ReadGifAnimation(ByteSource& source, const PictureLimits& limits);

[[nodiscard]] Status WriteGif(const Surface& picture, std::span<const ColourWord> palette,
                              ByteSink& sink);
// Frames of one size, at least one.
[[nodiscard]] Status WriteGifAnimation(const Animation& animation,
                                       std::span<const ColourWord> palette, ByteSink& sink);

}  // namespace tramelle::detail
