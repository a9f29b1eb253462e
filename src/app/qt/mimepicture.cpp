#include "app/qt/mimepicture.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QMimeData>
#include <cstdint>
#include <span>

#include "picture/picture_bytes.h"

namespace tramelle {
namespace {

// The types whose bytes are picture files the picture library reads, in
// the order they are preferred.
constexpr const char* kPictureFileTypes[] = {
    "image/png",   "image/jpeg",     "image/bmp",
    "image/x-bmp", "image/x-ms-bmp", "image/x-portable-pixmap",
};

// A PNG that the picture library then reads: quick to write, since it is
// read back at once.
QByteArray PngOf(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG", /*quality=*/80)) return {};
  return bytes;
}

StatusOr<Surface> Decoded(const QByteArray& bytes) {
  StatusOr<Surface> picture = DecodePictureBytes(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                    static_cast<std::size_t>(bytes.size())));
  if (picture.ok()) return picture;
  return Status::Error("cannot read the pasted picture: " + picture.status().english());
}

}  // namespace

StatusOr<Surface> PictureOfMimeData(const QMimeData* data) {
  if (data != nullptr) {
    for (const char* type : kPictureFileTypes) {
      const QString name = QString::fromLatin1(type);
      if (!data->hasFormat(name)) continue;
      const QByteArray bytes = data->data(name);
      if (!bytes.isEmpty()) return Decoded(bytes);
    }
    if (data->hasImage()) {
      const QImage image = qvariant_cast<QImage>(data->imageData());
      if (!image.isNull()) return Decoded(PngOf(image));
    }
  }
  return Status::Error("the clipboard holds no picture");
}

bool MayHoldPicture(const QMimeData& data) {
  for (const char* type : kPictureFileTypes)
    if (data.hasFormat(QString::fromLatin1(type))) return true;
  return data.hasImage();
}

}  // namespace tramelle
