// GIF or WebP files for --picture (TRAMELLE_FUZZ_FORMAT names which): the
// readers must refuse or succeed within the limits, never crash or read out
// of bounds, and a file read in blocks of a few bytes (the first byte says
// how many) must come to the same picture or the same refusal as in memory.
// Every frame of an animation is read too: frames of one size, together
// within the limits, the first the picture the first-frame reader gives.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "picture/animation_file.h"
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
  PictureExtras extras;
  Surface first;
  const bool first_read = DecodePicture(file, kFormat, first, kLimits, &extras).ok();
  const StatusOr<Animation> animation = DecodeAnimation(file, kFormat, kLimits);
  FUZZ_CHECK(animation.ok() || !animation.status().english().empty());
  if (animation.ok()) {
    const std::vector<AnimationFrame>& frames = animation->frames;
    FUZZ_CHECK(!frames.empty() && frames.size() <= kMaxAnimationFrames);
    FUZZ_CHECK(static_cast<std::int64_t>(frames.size()) * frames.front().picture.pixel_count() <=
               kLimits.max_pixels);
    for (const AnimationFrame& frame : frames) {
      FUZZ_CHECK(frame.picture.SameSize(frames.front().picture));
      FUZZ_CHECK(frame.delay_ms >= 0);
    }
    FUZZ_CHECK(first_read && first == frames.front().picture);
    FUZZ_CHECK(extras.frame_count == static_cast<int>(frames.size()));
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
