// Surfaces and result buffers kept from one call for the next.
//
// A large picture's fresh memory costs the kernel more to provide (every
// page cleared) than the dithering costs: a script that dithers picture after
// picture of one size gets back the surfaces of the call before, and the
// memory of the arrays it returned once they are freed. At most kKeptBytes
// are kept in all; a surface or buffer beyond that, or of a size no call asks
// for next, is freed as usual. Safe to use from several threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "surface/surface.h"

namespace tramelle::python {

inline constexpr std::size_t kKeptBytes = std::size_t{256} << 20;

// A kept surface of this size if there is one, its pixels as the last call
// left them; else a new one whose pixels are undefined.
Surface TakeSurface(int width, int height);

// Keeps `surface` for a later TakeSurface, or frees it. Drops the oldest
// kept surfaces and buffers to make room.
void KeepSurface(Surface surface);

// Bytes whose values are undefined, for an array a call returns.
struct ByteBuffer {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t size = 0;
};

// A kept buffer of `size` bytes if there is one, else a new one.
ByteBuffer TakeBuffer(std::size_t size);

// Keeps `buffer` for a later TakeBuffer, or frees it, as KeepSurface.
void KeepBuffer(ByteBuffer buffer);

}  // namespace tramelle::python
