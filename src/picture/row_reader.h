// Reading a picture file a few rows at a time, for pictures that are never
// held whole.
//
// The file is checked as LoadPictureFile checks it, header first, but
// without the size limits of a picture held whole: any size the format can
// hold is read. Binary PPM and uncompressed BMP rows lie at fixed places
// and are read in any order, from several threads at once (a bottom-up BMP
// from the end of the file back); PNG and JPEG rows come from their
// decoders in order from the top. An interlaced PNG, a progressive JPEG and
// a plain-text PPM are whole only at their end, and are not read this way.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <utility>

#include "base/status.h"
#include "surface/surface.h"

namespace tramelle {

class RowReader {
 public:
  RowReader() = default;
  virtual ~RowReader() = default;
  RowReader(const RowReader&) = delete;
  RowReader& operator=(const RowReader&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  // What the header says beside the pixels, as PictureExtras tells it: the
  // EXIF orientation tag (1 when there is none), and the name of a colour
  // profile that is not sRGB. Only a PNG's chunks before its pixel data and
  // a JPEG's segments before its first scan are read for them.
  int orientation() const { return orientation_; }
  const std::string& colour_profile() const { return colour_profile_; }

  // True: ReadRows takes any rows, from several threads at once. False:
  // the rows are asked for in order from the top, by one thread.
  virtual bool AnyOrder() const = 0;

  // Decodes picture rows first_row..first_row + count - 1 into `out`, which
  // holds count * width pixels. A refusal is the reason alone; after one no
  // more rows are read.
  [[nodiscard]] virtual Status ReadRows(int first_row, int count, std::span<ColourWord> out) = 0;

 protected:
  // Once the header is read.
  void SetExtents(int width, int height) {
    width_ = width;
    height_ = height;
  }
  void SetTags(int orientation, std::string colour_profile) {
    orientation_ = orientation;
    colour_profile_ = std::move(colour_profile);
  }

 private:
  int width_ = 0;
  int height_ = 0;
  int orientation_ = 1;
  std::string colour_profile_;
};

struct OpenedRows {
  // No reader and no refusal: the file is not one that can be read a few
  // rows at a time (or not a picture at all), and is for LoadPictureFile,
  // which gives its reason.
  std::unique_ptr<RowReader> reader;
  // Why a picture whose header has been read cannot be read at all: the
  // reason alone.
  Status refusal = Status::Ok();
};

OpenedRows OpenRowReader(const std::string& path);

}  // namespace tramelle
