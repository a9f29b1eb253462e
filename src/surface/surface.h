// An image held as rows of colour words.
//
// A colour word is 0x00BBGGRR: red in bits 0-7, green in bits 8-15, blue in
// bits 16-23, bits 24-31 zero. Pixels are stored row after row from the top,
// each row from left to right; (x, y) lies at y * width + x. Every pixel keeps
// its 8 bits per channel exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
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

class Surface {
 public:
  Surface() = default;
  // A white surface of the given size; both extents must be positive.
  Surface(int width, int height);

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
  std::vector<ColourWord> pixels_;
};

}  // namespace tramelle
