// The one place where surfaces and QImages meet.
#pragma once

#include <QImage>

#include "surface/surface.h"

namespace tramelle {

// A copy of `surface`.
QImage ToImage(const Surface& surface);

}  // namespace tramelle
