/*
 * Finds the format from the first bytes and hands the whole span to DecodePicture, passing its
 * refusal on unchanged.
 */
#include "picture/picture_bytes.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace tramelle {

StatusOr<Surface> DecodePictureBytes(std::span<const std::uint8_t> bytes,
                                     const PictureLimits& limits) {
  if (bytes.empty()) return Status::Error("it is empty");
  // first() needs a count within the span, hence the smaller of size and 16.
  const std::optional<PictureFormat> format =
      PictureFormatOfContent(bytes.first(std::min<std::size_t>(bytes.size(), 16)));
  if (!format) return Status::Error("not a PNG, JPEG, BMP, PPM, GIF or WebP picture");
  Surface picture;
  if (Status status = DecodePicture(bytes, *format, picture, limits); !status.ok()) return status;
  return picture;
}

}  // namespace tramelle
