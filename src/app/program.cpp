#include "app/program.h"

#include <cassert>
#include <utility>
#include <vector>

#include "surface/picture.h"

namespace tramelle {

Program::Program(Controls& panel) : controls(panel), CanvasSurface(kPictureSize, kPictureSize) {
  LoadPicture(SourceSurface);
}

Program::Program(Controls& panel, Surface picture)
    : controls(panel),
      CanvasSurface(picture.width(), picture.height()),
      SourceSurface(std::move(picture)) {}

Program::Program(Controls& panel, Surface picture, Surface canvas)
    : controls(panel), CanvasSurface(std::move(canvas)), SourceSurface(std::move(picture)) {
  assert(CanvasSurface.SameSize(SourceSurface));
  CanvasSurface.Fill(kWhite);
}

Program::Program(Controls& panel, Surface picture, Surface canvas, CanvasAsGiven)
    : controls(panel), CanvasSurface(std::move(canvas)), SourceSurface(std::move(picture)) {
  assert(CanvasSurface.SameSize(SourceSurface));
}

void Program::ReplacePicture(Surface picture) {
  // A canvas of the right size is only whitened; any other goes before the
  // new one is made, so that the two are never held at once.
  if (CanvasSurface.SameSize(picture)) {
    CanvasSurface.Fill(kWhite);
  } else {
    CanvasSurface = Surface();
    CanvasSurface = Surface(picture.width(), picture.height());
  }
  SourceSurface = std::move(picture);
  // The modified-random field is the old picture's; the next run makes its
  // own, so it need not be held meanwhile.
  std::vector<std::int32_t>().swap(ThresholdField);
  CanvasCommand = 0;
}

}  // namespace tramelle
