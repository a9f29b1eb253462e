// Writing a picture file a few rows at a time, for pictures that are never
// held whole, through the same safe save as SavePictureFile: the file
// appears whole or not at all.
//
// PPM and BMP rows have fixed places in the file and are taken in any
// order, from several threads at once, each block packed on its own thread
// and written by one thread at a time, lowest rows first; PNG rows go to the
// encoder in order from the top. What is written is handed to the disk as
// it goes, so that the closing sync finds little left to do. The files are those SavePictureFile
// writes of the same picture, byte for byte.
#pragma once

#include <functional>
#include <span>
#include <string>

#include "base/status.h"
#include "picture/picture_file.h"
#include "surface/row_bands.h"
#include "surface/surface.h"

namespace tramelle {

class RowWriter {
 public:
  RowWriter() = default;
  virtual ~RowWriter() = default;
  RowWriter(const RowWriter&) = delete;
  RowWriter& operator=(const RowWriter&) = delete;

  // True: WriteRows takes any rows, from several threads at once. False:
  // the rows come in order from the top, from one thread.
  virtual bool AnyOrder() const = 0;

  // Encodes picture rows first_row..first_row + count - 1 from `rows`, which
  // holds count * width pixels. A refusal is the reason alone.
  [[nodiscard]] virtual Status WriteRows(int first_row, int count,
                                         std::span<const ColourWord> rows) = 0;

  // After every row has been written.
  [[nodiscard]] virtual Status Finish() = 0;
};

struct RowSaveOptions {
  int png_compression = kDefaultPngCompression;  // 0..9
  std::span<const ColourWord> palette{};         // as SaveOptions::palette
  std::span<const ColourWord> level_grid{};      // as SaveOptions::level_grid
};

// Whether SaveRowsSafely writes `format`: PNG, PPM and BMP, not GIF or WebP,
// whose encoders take the whole picture.
constexpr bool WritesInRows(PictureFormat format) {
  return format == PictureFormat::kPng || format == PictureFormat::kPpm ||
         format == PictureFormat::kBmp;
}

// Writes a width x height picture to `path`, in the format its suffix names
// (.png, .ppm, .bmp): `produce` hands every row to the writer, in the order
// the writer takes (AnyOrder). The file is the one SavePictureFile writes of
// the same picture with the same options, byte for byte.
//
// A PNG's layout depends on the colours of the whole canvas. Where they are
// known before the rows (a palette, or a level grid), the file is begun in
// the layout they give, `produce` is called once, and the rows are encoded
// as they come: with a palette that layout is final; on a grid it is the
// whole grid, or only its greys when the first rows are grey, and is kept
// when the colours the canvas used give that layout, which a photograph's
// do. Otherwise `produce` is called again: once more, in the layout now
// known, when the canvas's colours were all on the grid or in the palette;
// else, and when no colours are known before, twice: first to gather the
// colours, where the writer may stop it early with a refusal (which produce
// returns) once there are more colours than a palette holds; then to
// encode. It must hand over the same rows each time; a row with a colour
// an earlier pass did not see is refused. `path` is replaced only when
// every pass and the save succeed; else it is left as it was and nothing
// else remains. A refusal is the reason alone (produce's own, or the
// save's).
[[nodiscard]] Status SaveRowsSafely(const std::string& path, int width, int height,
                                    const std::function<Status(RowWriter&)>& produce,
                                    const RowSaveOptions& options = {});

}  // namespace tramelle
