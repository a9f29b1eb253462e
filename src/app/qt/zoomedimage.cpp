/*
 * Enlarges a part of a picture by filling one row of blocks and copying it down, and keeps the
 * result with the key, factor and part it was made from.
 */
#include "app/qt/zoomedimage.h"

#include <algorithm>
#include <cstring>

namespace tramelle {

const QImage& ZoomedImage::of(const QImage& picture, int zoom, QRect part) {
  // A null result is never reused, so an enlargement whose allocation failed is tried again at the
  // next call.
  if (picture.cacheKey() == picture_key_ && zoom == zoom_ && part == part_ && !zoomed_.isNull())
    return zoomed_;
  // Both formats take 32 bits a pixel, which the QRgb pointers and row_bytes below rely on.
  const QImage source = picture.format() == QImage::Format_RGB32 ||
                                picture.format() == QImage::Format_ARGB32_Premultiplied
                            ? picture
                            : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (zoomed_.size() != part.size() * zoom || zoomed_.format() != source.format())
    zoomed_ = QImage(part.size() * zoom, source.format());
  picture_key_ = picture.cacheKey();
  zoom_ = zoom;
  part_ = part;
  if (zoomed_.isNull()) return zoomed_;
  const std::size_t row_bytes = static_cast<std::size_t>(zoomed_.width()) * sizeof(QRgb);
  for (int y = 0; y < part.height(); ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(part.y() + y)) + part.x();
    auto* first = reinterpret_cast<QRgb*>(zoomed_.scanLine(y * zoom));
    for (int x = 0; x < part.width(); ++x) std::fill_n(first + x * zoom, zoom, in[x]);
    for (int copy = 1; copy < zoom; ++copy)
      std::memcpy(zoomed_.scanLine(y * zoom + copy), first, row_bytes);
  }
  return zoomed_;
}

}  // namespace tramelle
