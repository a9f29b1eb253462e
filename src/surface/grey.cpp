#include "surface/grey.h"

#include <algorithm>
#include <cassert>

namespace tramelle {

void WriteGreyPicture(Surface& source, Surface& canvas, int green_emphasis) {
  assert(source.SameSize(canvas));
  std::ranges::transform(source.Pixels(), canvas.Pixels().begin(), [green_emphasis](ColourWord c) {
    return GreyColour(GreyLevel(c, green_emphasis));
  });
  std::ranges::copy(canvas.Pixels(), source.Pixels().begin());
}

void CopyPicture(const Surface& source, Surface& canvas) {
  assert(source.SameSize(canvas));
  std::ranges::copy(source.Pixels(), canvas.Pixels().begin());
}

}  // namespace tramelle
