// Picture files for --picture: the first byte says which format the file's
// name would ask for, the rest is the file. Decoding must refuse or succeed
// within the limits, never crash or read out of bounds.
#include <QBuffer>
#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "cli/image_io.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tramelle::cli;
  if (size == 0) return 0;
  // Small limits keep each run fast; the checks are the same at any limit.
  constexpr PictureLimits kLimits{512, 512 * 512};
  const auto format = static_cast<PictureFormat>(data[0] % 4);
  QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  const LoadedPicture loaded = DecodePicture(buffer, format, kLimits);
  FUZZ_CHECK(loaded.picture.has_value() == loaded.error.empty());
  if (!loaded.picture) return 0;
  const tramelle::Surface& picture = *loaded.picture;
  FUZZ_CHECK(picture.width() >= 1 && picture.width() <= kLimits.max_edge);
  FUZZ_CHECK(picture.height() >= 1 && picture.height() <= kLimits.max_edge);
  FUZZ_CHECK(static_cast<std::int64_t>(picture.pixel_count()) <= kLimits.max_pixels);
  for (tramelle::ColourWord pixel : picture.Pixels()) FUZZ_CHECK((pixel >> 24) == 0);
  return 0;
}
