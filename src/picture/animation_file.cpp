/*
 * Reads and writes animations, treating a still picture as an animation of one frame. The readers,
 * from memory, a named file or a descriptor, settle the format and share DecodeFrames, which picks
 * the GIF or WebP reader or the still decoder. The writers run CheckFrames before any output
 * starts, then share WriteAnimation. Failures come back as a status, to which the path and
 * descriptor functions add what was being read or saved.
 */
#include "picture/animation_file.h"

#include <array>
#include <new>
#include <optional>
#include <utility>

#include "base/messages.h"
#include "picture/file_bytes.h"
#include "picture/gif_file.h"
#include "picture/internal/picture_formats.h"
#include "picture/safe_file.h"
#include "picture/webp_file.h"

namespace tramelle {
namespace {

StatusOr<Animation> DecodeFrames(ByteSource& source, PictureFormat format,
                                 const PictureLimits& limits, PictureExtras* extras) {
  // A source shorter than 16 bytes leaves `got` smaller, and only the bytes really read are
  // examined.
  std::array<std::uint8_t, 16> head{};
  const std::size_t got = source.ReadAt(0, head.data(), head.size());
  if (!HoldsAnimations(format) || PictureFormatOfContent(std::span(head.data(), got)) != format) {
    // A still, or a file that is not what its name says: read as a picture
    // is, with its extras and its reasons.
    Animation still;
    // The frame has to exist first, since the decoder fills its picture in place.
    still.frames.emplace_back();
    if (Status status = DecodePicture(source, format, still.frames.front().picture, limits, extras);
        !status.ok()) {
      return status;
    }
    return still;
  }
  StatusOr<Animation> animation = Status::Error(detail::kNoMemory);
  try {
    animation = format == PictureFormat::kGif ? detail::ReadGifAnimation(source, limits)
                                              : detail::ReadWebpAnimation(source, limits);
  } catch (const std::bad_alloc&) {
    animation = Status::Error(detail::kNoMemory);
  }
  // Tested before the result is used: a failed read can look like a damaged file to the decoder,
  // so the system's reason replaces whatever the decoder reported.
  if (source.error() != 0) {
    return Status::Error("the file cannot be read: " + SystemReason(source.error()));
  }
  // `orient` and `keep_alpha` carry over from the caller; the other fields go back to their
  // defaults, so nothing stale remains from an earlier read. On failure the extras stay as they
  // were.
  if (animation.ok() && extras != nullptr) {
    *extras = PictureExtras{.orient = extras->orient, .keep_alpha = extras->keep_alpha};
    extras->frame_count = static_cast<int>(animation->frames.size());
  }
  return animation;
}

// Passes a success through untouched. `where` completes the phrase, so it is either a quoted path
// or "from standard input".
StatusOr<Animation> Named(StatusOr<Animation> animation, const std::string& where) {
  if (animation.ok()) return animation;
  return Status::Error("cannot read picture " + where + ": " + animation.status().english());
}

Status WriteAnimation(const Animation& animation, PictureFormat format, ByteSink& sink,
                      const SaveOptions& options) {
  // Whatever is not GIF goes to the WebP writer, so CheckFrames must already have refused formats
  // without animations. The palette option matters to GIF alone.
  return format == PictureFormat::kGif ? detail::WriteGifAnimation(animation, options.palette, sink)
                                       : detail::WriteWebpAnimation(animation, sink);
}

// Why these frames cannot be written as one animation, if they cannot.
Status CheckFrames(const Animation& animation, PictureFormat format) {
  if (!HoldsAnimations(format)) return Status::Error("the format holds one picture, not frames");
  // Needed on its own, because the loop below would accept an empty list.
  if (animation.frames.empty()) return Status::Error("the animation has no frame");
  for (const AnimationFrame& frame : animation.frames) {
    // The first frame is compared with itself too, so only the pixel count can refuse it.
    if (!frame.picture.SameSize(animation.frames.front().picture) ||
        frame.picture.pixel_count() == 0) {
      return Status::Error("the frames are not all of one size");
    }
  }
  return Status::Ok();
}

}  // namespace

StatusOr<Animation> DecodeAnimation(std::span<const std::uint8_t> bytes, PictureFormat format,
                                    const PictureLimits& limits, PictureExtras* extras) {
  ByteSource source(bytes);
  // The reason is returned bare; ReadAnimationStream adds its own prefix, which would otherwise
  // appear twice.
  return DecodeFrames(source, format, limits, extras);
}

StatusOr<Animation> LoadAnimationFile(const std::string& path, const PictureLimits& limits,
                                      PictureExtras* extras) {
  StatusOr<detail::OpenedPictureFile> opened = detail::OpenPictureFile(path);
  if (!opened.ok()) return Named(opened.status(), Quoted(path));
  // The source borrows the file handle, so `opened` must outlive the decoding.
  ByteSource source(opened->file.get(), opened->size);
  return Named(DecodeFrames(source, opened->format, limits, extras), Quoted(path));
}

StatusOr<Animation> ReadAnimationStream(int fd, const PictureLimits& limits,
                                        PictureExtras* extras) {
  const std::string where = "from standard input";
  StatusOr<std::vector<std::uint8_t>> bytes = detail::ReadStreamBytes(fd, limits);
  if (!bytes.ok()) return Named(bytes.status(), where);
  // A stream has no name to go by, so the content decides. The length is capped because first(16)
  // on, say, 5 bytes would be undefined.
  const std::optional<PictureFormat> format =
      PictureFormatOfContent(std::span(*bytes).first(std::min<std::size_t>(bytes->size(), 16)));
  if (!format) return Named(Status::Error("not a PNG, JPEG, BMP, PPM, GIF or WebP picture"), where);
  return Named(DecodeAnimation(*bytes, *format, limits, extras), where);
}

Status SaveAnimationFile(const Animation& animation, const std::string& path,
                         const SaveOptions& options) {
  const std::optional<PictureFormat> format = SaveFormatOfName(path);
  // Each refusal below lands in this one variable, so they all leave through the same "cannot
  // save" message.
  Status status = Status::Ok();
  if (!format) {
    status = Status::Error("unknown picture type (the name must end in .gif or .webp)");
  } else if (status = CheckFrames(animation, *format); status.ok()) {
    try {
      status = WriteFileSafely(
          path, [&](ByteSink& sink) { return WriteAnimation(animation, *format, sink, options); });
    } catch (const std::bad_alloc&) {
      status = Status::Error("not enough memory to save the picture");
    }
  }
  if (status.ok()) return status;
  return Status::Error("cannot save " + Quoted(path) + ": " + status.english());
}

Status WriteAnimationStream(const Animation& animation, PictureFormat format, int fd,
                            const SaveOptions& options) {
  Status status = CheckFrames(animation, format);
  if (status.ok()) {
    try {
      status = detail::WriteThroughMemory(
          fd, [&](ByteSink& sink) { return WriteAnimation(animation, format, sink, options); });
    } catch (const std::bad_alloc&) {
      status = Status::Error("not enough memory to save the picture");
    }
  }
  if (status.ok()) return status;
  return Status::Error("cannot save to standard output: " + status.english());
}

}  // namespace tramelle
