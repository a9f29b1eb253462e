// An image held as rows of colour words.
//
// A colour word is 0x00BBGGRR: red in bits 0-7, green in bits 8-15, blue in
// bits 16-23, bits 24-31 zero. Pixels are stored row after row from the top,
// each row from left to right; (x, y) lies at y * width + x. Every pixel keeps
// its 8 bits per channel exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <utility>
#include <vector>

namespace tramelle {

using ColourWord = std::uint32_t;

inline constexpr ColourWord kWhite = 0x00FFFFFFu;
inline constexpr int kPictureSize = 400;  // edge of the built-in photograph

constexpr int RedOf(ColourWord c) { return static_cast<int>(c & 0xFFu); }
constexpr int GreenOf(ColourWord c) { return static_cast<int>((c >> 8) & 0xFFu); }
constexpr int BlueOf(ColourWord c) { return static_cast<int>((c >> 16) & 0xFFu); }

// Packs three channel results, each cut to its low 8 bits (a level of 256
// shows as 0, 288 as 32).
constexpr ColourWord PackColour(int red, int green, int blue) {
  return (static_cast<ColourWord>(red) & 0xFFu) | (static_cast<ColourWord>(green) & 0xFFu) << 8 |
         (static_cast<ColourWord>(blue) & 0xFFu) << 16;
}

namespace detail {

// The memory of a surface's pixels. A large picture's memory is asked of
// the system in huge pages where it offers them: a fresh page costs the
// kernel far more to provide and to take back than the bytes in it, and a
// huge page is one such cost for 512 small ones.
void* AllocatePixels(std::size_t bytes);
void FreePixels(void* pixels, std::size_t bytes) noexcept;

// An allocator whose vectors leave new elements of a trivial type as the
// memory holds them, so that a picture about to be written whole is not
// written twice.
template <typename T>
struct UninitializedAllocator : std::allocator<T> {
  using std::allocator<T>::allocator;
  template <typename U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };
  T* allocate(std::size_t n) { return static_cast<T*>(AllocatePixels(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { FreePixels(p, n * sizeof(T)); }
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

}  // namespace detail

class Surface {
 public:
  Surface() = default;
  // A white surface of the given size; both extents must be positive.
  Surface(int width, int height);
  // A surface of the given size whose pixels are undefined: only for a
  // caller that writes every pixel before anything reads one.
  static Surface Uninitialized(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  std::size_t pixel_count() const { return pixels_.size(); }

  ColourWord Pixel(int x, int y) const { return pixels_[Index(x, y)]; }
  void SetPixel(int x, int y, ColourWord colour) { pixels_[Index(x, y)] = colour & 0x00FFFFFFu; }

  std::span<ColourWord> Row(int y) { return {pixels_.data() + Index(0, y), Extent(width_)}; }
  std::span<const ColourWord> Row(int y) const {
    return {pixels_.data() + Index(0, y), Extent(width_)};
  }
  std::span<ColourWord> Pixels() { return pixels_; }
  std::span<const ColourWord> Pixels() const { return pixels_; }

  // Sets every pixel; a large surface is filled on several threads.
  void Fill(ColourWord colour);
  bool SameSize(const Surface& other) const {
    return width_ == other.width_ && height_ == other.height_;
  }

  friend bool operator==(const Surface&, const Surface&) = default;

 private:
  static std::size_t Extent(int n) { return static_cast<std::size_t>(n); }
  std::size_t Index(int x, int y) const { return Extent(y) * Extent(width_) + Extent(x); }

  int width_ = 0;
  int height_ = 0;
  std::vector<ColourWord, detail::UninitializedAllocator<ColourWord>> pixels_;
};

}  // namespace tramelle
