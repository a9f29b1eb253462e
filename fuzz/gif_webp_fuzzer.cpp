// GIF or WebP files for --picture (TRAMELLE_FUZZ_FORMAT names which): the
// readers must refuse or succeed within the limits, never crash or read out
// of bounds, and a file read in blocks of a few bytes (the first byte says
// how many) must come to the same picture or the same refusal as in memory.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "picture/file_bytes.h"
#include "picture/picture_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tramelle;
  if (size == 0) return 0;
  constexpr PictureFormat kFormat = PictureFormat::TRAMELLE_FUZZ_FORMAT;
  // Small limits keep each run fast; the checks are the same at any limit.
  constexpr PictureLimits kLimits{512, 512 * 512, 1 << 20};
  const std::span<const std::uint8_t> file(data + 1, size - 1);
  const Surface before(1, 1);
  Surface picture = before;
  const Status status = DecodePicture(file, kFormat, picture, kLimits);
  FUZZ_CHECK(status.ok() || picture == before);
  FUZZ_CHECK(status.ok() || !status.english().empty());
  if (status.ok()) {
    FUZZ_CHECK(picture.width() >= 1 && picture.width() <= kLimits.max_edge);
    FUZZ_CHECK(picture.height() >= 1 && picture.height() <= kLimits.max_edge);
    for (ColourWord pixel : picture.Pixels()) FUZZ_CHECK((pixel >> 24) == 0);
  }
  const int fd = memfd_create("picture", 0);
  if (fd < 0) return 0;
  std::size_t done = 0;
  while (done < file.size()) {
    const ssize_t written = write(fd, file.data() + done, file.size() - done);
    if (written <= 0) break;
    done += static_cast<std::size_t>(written);
  }
  if (done == file.size()) {
    ByteSource source(fd, static_cast<std::int64_t>(file.size()), 1 + data[0] % 64);
    Surface in_blocks = before;
    const Status in_blocks_status = DecodePicture(source, kFormat, in_blocks, kLimits);
    FUZZ_CHECK(in_blocks_status.english() == status.english());
    FUZZ_CHECK(in_blocks == picture);
  }
  close(fd);
  return 0;
}
