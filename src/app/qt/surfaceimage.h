// The one place where surfaces and QImages meet.
#pragma once

#include <QImage>

#include "surface/surface.h"

namespace tramelle {

// A copy of `surface`.
QImage ToImage(const Surface& surface);

// `image` laid over white, as a surface.
Surface ToSurface(const QImage& image);

}  // namespace tramelle
