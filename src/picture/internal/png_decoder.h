// One decoding of a PNG through libpng, shared by the whole-picture reader
// and the row reader: the chunks before the pixel data, then rows in order
// from the top (or, for an interlaced picture, every pass at once).
//
// Every colour type and bit depth comes out as 8-bit R, G, B and a zero
// byte, which is the layout of a colour word, or R, G, B, A bytes when the
// picture has transparency (alpha() is then true; the caller lays the rows
// over white, keeping the alpha when it wants it). Once the last row is
// whole nothing more is read: libpng would go on to inflate whatever
// compressed data follows, of any length, and check the chunks after it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "base/status.h"
#include "picture/file_bytes.h"
#include "picture/picture_file.h"
#include "surface/surface.h"

namespace tramelle::detail {

class PngDecoder {
 public:
  // `source` must outlive the decoder.
  explicit PngDecoder(ByteSource& source);
  ~PngDecoder();
  PngDecoder(const PngDecoder&) = delete;
  PngDecoder& operator=(const PngDecoder&) = delete;

  // Walks the chunks, then reads those before the pixel data from the start
  // of the source; the picture's size is checked against `limits` from the
  // header on. A refusal is the reason alone.
  [[nodiscard]] Status Open(const PictureLimits& limits);

  int width() const;
  int height() const;
  bool interlaced() const;
  bool alpha() const;
  // As PictureExtras tells them.
  int orientation() const;
  std::string colour_profile() const;

  // Not interlaced: the next rows.size() / width() rows, into `rows`.
  [[nodiscard]] Status ReadNextRows(std::span<ColourWord> rows);
  // Interlaced: every pass into `picture`, of the picture's size.
  [[nodiscard]] Status ReadPasses(Surface& picture);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tramelle::detail
