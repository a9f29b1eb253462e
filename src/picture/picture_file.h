// Pictures read for --picture and canvases written for --save: PNG through
// libpng, JPEG through libjpeg, BMP and PPM by the readers and writers here.
//
// GIF and WebP (an animation's first frame) through giflib and libwebp.
//
// Reading accepts PNG, JPEG, BMP, PPM, GIF and WebP whose content matches the file's
// name; the size is checked against the limits below before any pixel memory
// is taken, and the picture is decoded straight into its surface. A picture
// with transparency is laid over white; a PNG's alpha can be kept beside it.
// A JPEG's or PNG's EXIF orientation is applied, as viewers do. A file that is missing, unreadable,
// empty, not a regular file, truncated, corrupt, too large or of another type
// than its name says is refused with the reason, and the picture given to
// fill is left as it was.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "surface/surface.h"

namespace tramelle {

inline constexpr int kMaxPictureEdge = 16384;
inline constexpr std::int64_t kMaxPicturePixels = 70'000'000;

struct PictureLimits {
  int max_edge = kMaxPictureEdge;
  std::int64_t max_pixels = kMaxPicturePixels;
  // The most decoding a file may cost, in pixels: rows decoded, and a JPEG's
  // scans counted by the blocks they pass over. Without it every picture
  // within the limits above is read whole; a fuzzer sets it, so that large
  // pictures are refused soon after their header.
  std::int64_t max_work = INT64_MAX;
};

// Whether a picture of this size may be read within `limits`, and if not
// why not: the reason alone.
[[nodiscard]] Status CheckPictureSize(std::int64_t width, std::int64_t height,
                                      const PictureLimits& limits);

enum class PictureFormat { kPng, kJpeg, kBmp, kPpm, kGif, kWebp };

// The format a file name asks for, by its suffix (case ignored): .png, .jpg,
// .jpeg, .bmp, .ppm, .gif, .webp.
std::optional<PictureFormat> PictureFormatOfName(std::string_view path);

// The format of a picture by its first bytes, whatever its name.
std::optional<PictureFormat> PictureFormatOfContent(std::span<const std::uint8_t> head);

// What a file holds beside its pixels, and how the caller wants them.
struct PictureExtras {
  // Asked for:
  bool orient = true;       // turn the picture as its EXIF orientation says
  bool keep_alpha = false;  // keep a PNG's alpha plane
  // Told, once a picture is read:
  // With keep_alpha, a PNG's alpha, one byte a pixel row by row as the
  // picture's pixels; empty when the picture has no transparency. The
  // picture itself is laid over white either way.
  std::vector<std::uint8_t> alpha{};
  // The description of an embedded colour profile that is not sRGB, or
  // "unnamed" when it has none; empty for sRGB or no profile. The colours
  // are read as sRGB all the same.
  std::string colour_profile{};
  // The EXIF orientation (1..8) the file states, 1 when it states none.
  int orientation = 1;
  // The frames the file holds, of which the picture is the first: more
  // than 1 only for an animated GIF or WebP (picture/animation_file.h reads
  // them all).
  int frame_count = 1;
};

class ByteSource;

// Reads the picture file at `path` into `picture`, and what it holds beside
// into `extras` when given. A refusal says `cannot read picture "PATH":
// REASON`.
[[nodiscard]] Status LoadPictureFile(const std::string& path, Surface& picture,
                                     const PictureLimits& limits = {},
                                     PictureExtras* extras = nullptr);

// Reads a whole picture from `fd` (a pipe, say) to its end; the type comes
// from the content. A refusal says `cannot read picture from standard
// input: REASON`.
[[nodiscard]] Status ReadPictureStream(int fd, Surface& picture, const PictureLimits& limits = {},
                                       PictureExtras* extras = nullptr);

// The part of LoadPictureFile after the file is open: `source` holds the
// bytes of a file whose name asks for `format`. A refusal is the reason
// alone.
[[nodiscard]] Status DecodePicture(ByteSource& source, PictureFormat format, Surface& picture,
                                   const PictureLimits& limits = {},
                                   PictureExtras* extras = nullptr);
// The same for a file's bytes in memory.
[[nodiscard]] Status DecodePicture(std::span<const std::uint8_t> bytes, PictureFormat format,
                                   Surface& picture, const PictureLimits& limits = {},
                                   PictureExtras* extras = nullptr);

// The zlib level of PNG files: 7, as ImageMagick's default. Which
// compressor serves each level, and why, is told in internal/idat_stream.h.
inline constexpr int kDefaultPngCompression = 7;

struct SaveOptions {
  int png_compression = kDefaultPngCompression;  // 0..9
  // One alpha byte a pixel, row by row, or empty. Written to a PNG beside
  // the colours; other formats ignore it.
  std::span<const std::uint8_t> alpha{};
  // At most 256 colours, or empty. A PNG without alpha whose colours are
  // all in it is written with exactly this palette, entry k at index k,
  // used or not; any other canvas as without it.
  std::span<const ColourWord> palette{};
  // Without a palette: at most 256 colours, or empty. The grid of levels a
  // canvas rendered to the level boxes is drawn from, in its order
  // (LevelGridColours, matrix/level_grid.h). A PNG without alpha whose
  // colours all lie on it is written with a palette in the grid's order, or
  // as grey where that is narrower (the rule is PngLayoutOnGrid's, in
  // internal/png_layout.h); any other canvas as without it.
  std::span<const ColourWord> level_grid{};
};

// The format a save target asks for, by its suffix: .png, .ppm, .bmp, .gif
// (at most 256 colours) or .webp (lossless).
std::optional<PictureFormat> SaveFormatOfName(std::string_view path);

// Writes `picture` to `path` in the format its suffix names (.png in the
// smallest exact layout, .ppm as binary P6, .bmp). The file appears whole or
// not at all: an existing file is replaced only once the new one is
// complete. A refusal says `cannot save "PATH": REASON`.
[[nodiscard]] Status SavePictureFile(const Surface& picture, const std::string& path,
                                     const SaveOptions& options = {});

// Writes `picture` as a `format` file (PNG, PPM, BMP, GIF or WebP) to `fd`: a pipe as
// well as a file. A refusal says `cannot save to standard output: REASON`.
[[nodiscard]] Status WritePictureStream(const Surface& picture, PictureFormat format, int fd,
                                        const SaveOptions& options = {});

}  // namespace tramelle
