#include "app/qt/surfaceimage.h"

#include "surface/row_bands.h"

namespace tramelle {

// Large pictures are converted in bands of rows on several threads.
QImage ToImage(const Surface& surface) {
  QImage image(surface.width(), surface.height(), QImage::Format_RGB32);
  if (image.isNull()) return image;
  const int bands = detail::BandCount(surface.pixel_count(), surface.height(), kAutoThreads);
  detail::RenderInBands(surface.height(), bands, [&](int first_row, int end_row) {
    for (int y = first_row; y < end_row; ++y) {
      // Colour words keep red in the low byte; QRgb keeps blue there.
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (ColourWord colour : surface.Row(y))
        *line++ =
            0xFF000000u | ((colour & 0xFFu) << 16) | (colour & 0xFF00u) | ((colour >> 16) & 0xFFu);
    }
  });
  return image;
}

}  // namespace tramelle
