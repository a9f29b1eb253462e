// Animations read from and written to files: every frame of an animated GIF
// or WebP, a still picture of any format as an animation of one frame.
//
// A still is read as LoadPictureFile reads it, with its extras. An
// animation is read within `limits`, the pixels of all its frames together
// within max_pixels and at most kMaxAnimationFrames frames; a refusal names
// the file as LoadPictureFile's do and leaves nothing behind. Saving writes
// every frame to a GIF or WebP and, like SavePictureFile, appears whole or
// not at all; the other formats hold one picture, and take the first frame
// through SavePictureFile.
#pragma once

#include <string>

#include "base/status.h"
#include "base/status_or.h"
#include "picture/picture_file.h"
#include "surface/animation.h"

namespace tramelle {

// Whether files of `format` hold every frame of an animation.
constexpr bool HoldsAnimations(PictureFormat format) {
  return format == PictureFormat::kGif || format == PictureFormat::kWebp;
}

// "cannot read picture "PATH": REASON" on a refusal.
[[nodiscard]] StatusOr<Animation> LoadAnimationFile(const std::string& path,
                                                    const PictureLimits& limits = {},
                                                    PictureExtras* extras = nullptr);
// From `fd` to its end, the format by its content; "cannot read picture
// from standard input: REASON" on a refusal.
[[nodiscard]] StatusOr<Animation> ReadAnimationStream(int fd, const PictureLimits& limits = {},
                                                      PictureExtras* extras = nullptr);
// The part after the file is open, as DecodePicture; the reason alone.
[[nodiscard]] StatusOr<Animation> DecodeAnimation(std::span<const std::uint8_t> bytes,
                                                  PictureFormat format,
                                                  const PictureLimits& limits = {},
                                                  PictureExtras* extras = nullptr);

// Frames of one size, at least one. A GIF's colour table is
// options.palette when every pixel is one of its colours (see gif_file.h).
// "cannot save "PATH": REASON" on a refusal.
[[nodiscard]] Status SaveAnimationFile(const Animation& animation, const std::string& path,
                                       const SaveOptions& options = {});
// The same as a `format` file to `fd`; "cannot save to standard output:
// REASON" on a refusal.
[[nodiscard]] Status WriteAnimationStream(const Animation& animation, PictureFormat format, int fd,
                                          const SaveOptions& options = {});

}  // namespace tramelle
