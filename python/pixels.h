// Between numpy arrays and the core's surfaces.
//
// A picture array is uint8, H x W (grey), H x W x 3 (red, green, blue) or
// H x W x 4 (with straight alpha), in any strides. Grey becomes equal
// channels; a colour with alpha is laid over white as the picture reader
// lays a PNG's (unless asked to keep them), and its alpha is kept beside the
// surface.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "surface/grey_plane.h"
#include "surface/surface.h"

namespace tramelle::python {

struct PixelArray {
  Surface picture;
  std::vector<std::uint8_t> alpha;  // one byte a pixel when channels == 4
  int channels = 3;                 // 1, 3 or 4: the array's own layout
};

// What becomes of the colours of an array with alpha.
enum class Alpha { kOverWhite, kKeepColours };

// Takes `object` as numpy.asarray does (a Pillow image through its
// __array_interface__, say) and reads it into a surface. A dtype other than
// uint8 raises TypeError, a shape or size the core cannot take ValueError,
// both naming `name`. Copies the pixels once, without the GIL.
PixelArray ReadPixelArray(const pybind11::handle& object, const char* name,
                          Alpha alpha = Alpha::kOverWhite);

// A new uint8 array of `picture` in `channels` (1, 3 or 4) channels, the
// alpha bytes (one a pixel) in the fourth. For one channel the surface must
// be grey. Fills it without the GIL.
pybind11::array_t<std::uint8_t> WritePixelArray(const Surface& picture, int channels,
                                                const std::vector<std::uint8_t>& alpha);

// A new H x W uint8 array of the red channel of `picture`, checked in the
// same pass: ValueError with `colour_message` where a pixel's channels
// differ. Fills it without the GIL.
pybind11::array_t<std::uint8_t> WriteGreyPixelArray(const Surface& picture,
                                                    const std::string& colour_message);

// A new C-contiguous uint8 array of `shape` whose bytes are undefined, in
// memory kept from arrays freed before (surface_pool.h) where there is some.
pybind11::array_t<std::uint8_t> NewPixelArray(std::vector<pybind11::ssize_t> shape);

// A grey array whose rows the core reads in place: the array, held, and its
// plane.
struct GreyArray {
  pybind11::array array;
  GreyPlane plane;
};

// `object` as a GreyArray if it is an H x W uint8 array of a size the core
// takes, its rows one byte a pixel, top to bottom; else nothing, and
// ReadPixelArray judges it.
std::optional<GreyArray> GreyArrayOf(const pybind11::handle& object);

// numpy.asarray and numpy.bool_, looked up once and kept for the life of the
// interpreter: a lookup on every call would be most of a small call's time.
pybind11::handle NumpyAsArray();
pybind11::handle NumpyBoolType();

}  // namespace tramelle::python
