// The adaptive filter of PNG rows of 8-bit samples: each row is sent with
// the one of the five filters whose bytes, read as signed, sum to the least
// magnitude (the first such in the order none, sub, up, average, Paeth),
// which is how libpng chooses by default; filters that would look at a
// neighbour a picture of one row or one column lacks are not tried.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tramelle::detail {

class PngRowFilter {
 public:
  // Rows of `row_bytes` bytes, `pixel_bytes` a pixel, of a picture of
  // `width` by `height`.
  PngRowFilter(std::size_t row_bytes, std::size_t pixel_bytes, std::int64_t width,
               std::int64_t height);

  // Appends the filter byte and the filtered row to `out`; rows come top to
  // bottom.
  void Filter(std::span<const std::uint8_t> row, std::vector<std::uint8_t>& out);

 private:
  std::size_t pixel_bytes_;
  bool up_ = true;      // up, average and Paeth: a row above
  bool left_ = true;    // sub, average and Paeth: a pixel to the left
  std::vector<std::uint8_t> previous_;  // zero above the first row
  std::vector<std::uint8_t> candidate_;
  std::vector<std::uint8_t> best_;
};

}  // namespace tramelle::detail
