// Surfaces kept from one call for the next.
//
// A large picture's fresh memory costs the kernel more to provide (every
// page cleared) than the dithering costs: a script that dithers picture after
// picture of one size gets back the surfaces of the call before. At most
// kKeptBytes are kept; a surface beyond that, or of a size no call asks for
// next, is freed as usual. Safe to use from several threads at once.
#pragma once

#include <cstddef>

#include "surface/surface.h"

namespace tramelle::python {

inline constexpr std::size_t kKeptBytes = std::size_t{256} << 20;

// A kept surface of this size if there is one, its pixels as the last call
// left them; else a new one whose pixels are undefined.
Surface TakeSurface(int width, int height);

// Keeps `surface` for a later TakeSurface, or frees it. Drops the oldest
// kept surfaces to make room.
void KeepSurface(Surface surface);

}  // namespace tramelle::python
