#include "surface/surface.h"

#include <sys/mman.h>

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <new>

#include "surface/row_bands.h"

namespace tramelle {

namespace detail {
namespace {

constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;
// Smaller pictures gain little; the window's surfaces stay ordinary memory.
constexpr std::size_t kHugePagesFrom = std::size_t{16} << 20;

std::size_t InHugePages(std::size_t bytes) {
  return (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
}

}  // namespace

void* AllocatePixels(std::size_t bytes) {
  if (bytes < kHugePagesFrom) return ::operator new(bytes);
  const std::size_t size = InHugePages(bytes);
  void* pixels = std::aligned_alloc(kHugePageBytes, size);
  if (pixels == nullptr) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  madvise(pixels, size, MADV_HUGEPAGE);  // a request; ordinary pages when refused
#endif
  return pixels;
}

void FreePixels(void* pixels, std::size_t bytes) noexcept {
  if (bytes < kHugePagesFrom) {
    ::operator delete(pixels);
  } else {
    std::free(pixels);
  }
}

}  // namespace detail

Surface::Surface(int width, int height) : Surface(Uninitialized(width, height)) { Fill(kWhite); }

Surface Surface::Uninitialized(int width, int height) {
  assert(width > 0 && height > 0);
  Surface surface;
  surface.width_ = width;
  surface.height_ = height;
  surface.pixels_.resize(Extent(width) * Extent(height));
  return surface;
}

// A new picture's memory is first touched here, and the kernel's providing
// it costs more than the filling itself: on threads, both go in parallel.
void Surface::Fill(ColourWord colour) {
  const ColourWord word = colour & 0x00FFFFFFu;
  const int bands = detail::BandCount(pixels_.size(), height_, kAutoThreads);
  detail::RenderInBands(height_, bands, [this, word](int first_row, int end_row) {
    std::fill(pixels_.data() + Index(0, first_row), pixels_.data() + Index(0, end_row), word);
  });
}

}  // namespace tramelle
