// Reading a picture file a few rows at a time, for pictures that are never
// held whole.
//
// The file is checked as LoadPictureFile checks it, header first, and a file
// it refuses is refused with the same reason. Binary PPM and uncompressed
// BMP rows lie at fixed places and are read in any order, from several
// threads at once (a bottom-up BMP from the end of the file back), without
// the size limits of a picture held whole: any size the format can hold is
// read. PNG and JPEG rows come from their decoders in order from the top,
// without those limits too. A picture that is whole only at its end (an
// interlaced PNG, a progressive JPEG, a plain-text PPM), or one that must be
// turned as its orientation tag says, is decoded whole when it is opened,
// within the limits of LoadPictureFile, and its rows are then handed out
// from memory.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <utility>

#include "base/status.h"
#include "base/status_or.h"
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

  // True when the whole picture was decoded at the opening and is held.
  virtual bool HoldsPicture() const { return false; }

  // Decodes picture rows first_row..first_row + count - 1 into `out`, which
  // holds count * width pixels. A refusal is the reason alone; after one no
  // more rows are read.
  [[nodiscard]] virtual Status ReadRows(int first_row, int count, std::span<ColourWord> out) = 0;

  // Makes the reader as it was opened, so that the rows can be read again
  // from the top, from the file first opened (never from another one put in
  // its place meanwhile). A file whose content changed since it was opened
  // is refused: its rows would not be the rows read before.
  [[nodiscard]] virtual Status Rewind() { return Status::Ok(); }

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

struct RowReadOptions {
  bool orient = true;  // turn the picture as its EXIF orientation says
};

// The reader of the picture file at `path`; a refusal is the reason alone,
// the one LoadPictureFile gives.
StatusOr<std::unique_ptr<RowReader>> OpenRowReader(const std::string& path,
                                                   const RowReadOptions& options = {});

// What the header of a picture that can be read a few rows at a time says,
// read without decoding its rows: to judge what a run of it will hold.
struct RowsAhead {
  int width = 0;
  int height = 0;
  int orientation = 1;  // the EXIF tag, 1 when there is none
};
// A picture that can only be read whole, or not at all, is refused with the
// reason.
StatusOr<RowsAhead> ReadRowsAhead(const std::string& path);

}  // namespace tramelle
