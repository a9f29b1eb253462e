// A grey picture as one byte a pixel, in memory someone else owns (a
// decoder's rows, a numpy array). A method that treats the channels alike
// renders a picture whose channels are equal everywhere through one plane
// instead of three: its value v stands for the colour word v * 0x010101.
//
// Rows are `width` bytes in a row, `row_stride` bytes apart (at least
// `width`); the view neither owns nor checks the memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tramelle {

template <typename Byte>
class BasicGreyPlane {
 public:
  BasicGreyPlane(Byte* data, std::ptrdiff_t row_stride, int width, int height)
      : data_(data), row_stride_(row_stride), width_(width), height_(height) {}

  int width() const { return width_; }
  int height() const { return height_; }
  std::size_t pixel_count() const {
    return static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
  }
  std::ptrdiff_t row_stride() const { return row_stride_; }
  std::span<Byte> Row(int y) const {
    return {data_ + static_cast<std::ptrdiff_t>(y) * row_stride_, static_cast<std::size_t>(width_)};
  }

 private:
  Byte* data_;
  std::ptrdiff_t row_stride_;
  int width_;
  int height_;
};

using GreyPlane = BasicGreyPlane<const std::uint8_t>;   // read
using MutableGreyPlane = BasicGreyPlane<std::uint8_t>;  // written

}  // namespace tramelle
