/*
 * Builds the viewed picture by walking the places of the result and fetching for each the stored
 * pixel that belongs there. Oriented does this for colour pixels and OrientedPlane for one-byte
 * planes; both go through StoredPoint, so a picture and its plane stay aligned when turned alike.
 * No state is kept between calls.
 */
#include "picture/orientation.h"

namespace tramelle {
namespace {

struct Point {
  int x;
  int y;
};

// Where the pixel shown at (x, y) is stored, for a stored picture of
// `width` x `height`.
Point StoredPoint(int orientation, int x, int y, int width, int height) {
  // Orientation 6 with a stored picture of 3x2 is shown as 2x3: shown (0, 0) comes from stored (0,
  // 1), the bottom left corner, and shown (1, 0) from stored (0, 0).
  switch (orientation) {
    case 2:
      return {width - 1 - x, y};
    case 3:
      return {width - 1 - x, height - 1 - y};
    case 4:
      return {x, height - 1 - y};
    case 5:
      return {y, x};
    case 6:
      return {y, height - 1 - x};
    case 7:
      return {width - 1 - y, height - 1 - x};
    case 8:
      return {width - 1 - y, x};
    default:
      return {x, y};
  }
}

bool Exchanges(int orientation) { return orientation >= 5 && orientation <= 8; }

}  // namespace

Surface Oriented(const Surface& stored, int orientation) {
  const int width = stored.width();
  const int height = stored.height();
  if (KnownOrientation(orientation) == 1) return stored;
  const bool exchange = Exchanges(orientation);
  // Starting without set pixels is fine, since the loops below write every one.
  Surface shown = Surface::Uninitialized(exchange ? height : width, exchange ? width : height);
  for (int y = 0; y < shown.height(); ++y) {
    const std::span<ColourWord> row = shown.Row(y);
    for (int x = 0; x < shown.width(); ++x) {
      const Point from = StoredPoint(orientation, x, y, width, height);
      row[static_cast<std::size_t>(x)] = stored.Pixel(from.x, from.y);
    }
  }
  return shown;
}

std::vector<std::uint8_t> OrientedPlane(std::span<const std::uint8_t> stored, int width, int height,
                                        int orientation) {
  // Past this point `stored` must hold width * height bytes, as the index below is not checked.
  if (KnownOrientation(orientation) == 1) return {stored.begin(), stored.end()};
  const bool exchange = Exchanges(orientation);
  const int shown_width = exchange ? height : width;
  const int shown_height = exchange ? width : height;
  std::vector<std::uint8_t> shown(stored.size());
  for (int y = 0; y < shown_height; ++y) {
    for (int x = 0; x < shown_width; ++x) {
      const Point from = StoredPoint(orientation, x, y, width, height);
      shown[static_cast<std::size_t>(y) * static_cast<std::size_t>(shown_width) +
            static_cast<std::size_t>(x)] =
          stored[static_cast<std::size_t>(from.y) * static_cast<std::size_t>(width) +
                 static_cast<std::size_t>(from.x)];
    }
  }
  return shown;
}

}  // namespace tramelle
