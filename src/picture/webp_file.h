// WebP pictures through libwebp: lossy and lossless files read (an
// animation's first frame or every frame, as its canvas shows them),
// lossless files written, stills and animations.
//
// Reading takes the picture's size from the file's header and checks it
// against the limits before the file's bytes are taken into memory, and an
// animation's frames together against max_pixels before any is decoded; a
// picture with transparency is laid over white. Writing gives a lossless
// WebP, which holds every pixel exactly, of a picture at most 16383 pixels a
// side; an animation holds each frame whole, never merged with its
// neighbours, so that its frame count and delays are the ones given.
#pragma once

#include "base/status.h"
#include "base/status_or.h"
#include "picture/file_bytes.h"
#include "picture/picture_file.h"
#include "surface/animation.h"
#include "surface/surface.h"

namespace tramelle::detail {

inline constexpr int kMaxWebpEdge = 16383;

// The first frame; `frame_count` is told how many frames the file holds.
[[nodiscard]] Status ReadWebp(ByteSource& source, const PictureLimits& limits, Surface& picture,
                              int& frame_count);
[[nodiscard]] StatusOr<Animation> ReadWebpAnimation(ByteSource& source,
                                                    const PictureLimits& limits);
[[nodiscard]] Status WriteWebp(const Surface& picture, ByteSink& sink);
// Frames of one size, at least one.
[[nodiscard]] Status WriteWebpAnimation(const Animation& animation, ByteSink& sink);

}  // namespace tramelle::detail
