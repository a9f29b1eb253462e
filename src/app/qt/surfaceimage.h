// The one crossing from the core's surfaces to Qt's images.
#pragma once

class QImage;

namespace tramelle {

class Surface;

// An opaque copy of `surface`, pixel for pixel, channel values unchanged.
QImage ToImage(const Surface& surface);

}  // namespace tramelle
