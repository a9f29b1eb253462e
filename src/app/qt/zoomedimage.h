// A part of a picture enlarged by a whole factor, each pixel a block of
// zoom x zoom pixels of its colour, kept until the picture, the factor or the
// part changes. A repaint then copies it unscaled, and a new zoom or scroll
// makes it once: row by row, one enlarged row copied down the block, where a
// scaled draw works out every pixel's source on its own.
#pragma once

#include <QImage>
#include <QRect>

namespace tramelle {

class ZoomedImage {
 public:
  // The pixels of `part` (within `picture`) enlarged `zoom` times. The
  // result lives until the next call.
  const QImage& of(const QImage& picture, int zoom, QRect part);

 private:
  QImage zoomed_;
  qint64 picture_key_ = 0;
  int zoom_ = 0;
  QRect part_;
};

}  // namespace tramelle
