// A whole picture file held in memory, such as the bytes of a picture on
// the clipboard, read as LoadPictureFile reads a file: the same formats,
// limits and reasons, the type told by the content since there is no name.
#pragma once

#include <cstdint>
#include <span>

#include "base/status_or.h"
#include "picture/picture_file.h"
#include "surface/surface.h"

namespace tramelle {

// The picture `bytes` hold. A refusal is the reason alone ("it is empty",
// "not a PNG, JPEG, BMP, PPM, GIF or WebP
// picture", or the decoder's reason).
StatusOr<Surface> DecodePictureBytes(std::span<const std::uint8_t> bytes,
                                     const PictureLimits& limits = {});

}  // namespace tramelle
