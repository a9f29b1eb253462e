#include "app/program.h"

#include <utility>

#include "surface/picture.h"

namespace tramelle {

Program::Program(Controls& panel)
    : controls(panel),
      CanvasSurface(kPictureSize, kPictureSize),
      SourceSurface(kPictureSize, kPictureSize) {
  LoadPicture(SourceSurface);
}

void Program::ReplacePicture(Surface picture) {
  CanvasSurface = Surface(picture.width(), picture.height());
  SourceSurface = std::move(picture);
}

}  // namespace tramelle
