// Turning a picture as its EXIF orientation tag says, so that it shows the
// way the camera was held.
//
// The tag (1..8) tells how the stored rows are to be turned for viewing:
// 1 as stored, 2 mirrored left to right, 3 turned half round, 4 mirrored top
// to bottom, 5 mirrored along the main diagonal, 6 turned a quarter
// clockwise, 7 mirrored along the other diagonal, 8 turned a quarter
// anticlockwise. 5 to 8 exchange width and height.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "surface/surface.h"

namespace tramelle {

// The EXIF orientation named by `value`, or 1 for a value outside 1..8.
constexpr int KnownOrientation(int value) { return value >= 1 && value <= 8 ? value : 1; }

// The picture as it is to be viewed.
Surface Oriented(const Surface& stored, int orientation);
// The same turn for a plane of one byte a pixel, `width` x `height` as stored.
std::vector<std::uint8_t> OrientedPlane(std::span<const std::uint8_t> stored, int width, int height,
                                        int orientation);

}  // namespace tramelle
