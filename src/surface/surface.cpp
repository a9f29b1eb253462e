#include "surface/surface.h"

#include <algorithm>
#include <cassert>

namespace tramelle {

Surface::Surface(int width, int height)
    : width_(width),
      height_(height),
      pixels_(Extent(width) * Extent(height), kWhite) {
  assert(width > 0 && height > 0);
}

void Surface::Fill(ColourWord colour) { std::ranges::fill(pixels_, colour & 0x00FFFFFFu); }

}  // namespace tramelle
