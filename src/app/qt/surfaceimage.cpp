#include "app/qt/surfaceimage.h"

#include <QImage>

#include "surface/surface.h"

namespace tramelle {

QImage ToImage(const Surface& surface) {
  QImage image(surface.width(), surface.height(), QImage::Format_RGB32);
  for (int y = 0; y < surface.height(); ++y) {
    // Colour words keep red in the low byte; QRgb keeps blue there.
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (ColourWord colour : surface.Row(y))
      *line++ = qRgb(RedOf(colour), GreenOf(colour), BlueOf(colour));
  }
  return image;
}

}  // namespace tramelle
