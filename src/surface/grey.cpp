/*
 * Turns pictures grey or copies them, pixel by pixel over flat spans; both surfaces must have the
 * same size, because the source's length alone decides how many pixels are written.
 */
#include "surface/grey.h"

#include <algorithm>
#include <cassert>

namespace tramelle {

void WriteGreyPicture(Surface& source, Surface& canvas, int green_emphasis) {
  assert(source.SameSize(canvas));
  const auto pixels = source.Pixels();
  std::transform(
      pixels.begin(), pixels.end(), canvas.Pixels().begin(),
      [green_emphasis](ColourWord c) { return GreyColour(GreyLevel(c, green_emphasis)); });
  CopyPicture(canvas, source);
}

void CopyPicture(const Surface& source, Surface& canvas) {
  assert(source.SameSize(canvas));
  const auto pixels = source.Pixels();
  std::copy(pixels.begin(), pixels.end(), canvas.Pixels().begin());
}

}  // namespace tramelle
