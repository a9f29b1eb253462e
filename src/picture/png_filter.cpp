#include "picture/internal/png_filter.h"

#include <algorithm>
#include <cstdlib>

namespace tramelle::detail {
namespace {

enum FilterType : std::uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

std::uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a);
  const int pb = std::abs(p - b);
  const int pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// The bytes read as signed, their magnitudes summed.
std::uint64_t Magnitude(std::span<const std::uint8_t> bytes) {
  std::uint64_t sum = 0;
  for (const std::uint8_t v : bytes) sum += v < 128 ? v : 256 - v;
  return sum;
}

void Apply(FilterType filter, std::span<const std::uint8_t> row, std::span<const std::uint8_t> up,
           std::size_t bpp, std::uint8_t* out) {
  const std::size_t n = row.size();
  for (std::size_t i = 0; i < n; ++i) {
    const int a = i >= bpp ? row[i - bpp] : 0;
    const int b = up[i];
    const int c = i >= bpp ? up[i - bpp] : 0;
    int predicted = 0;
    switch (filter) {
      case kNone:
        break;
      case kSub:
        predicted = a;
        break;
      case kUp:
        predicted = b;
        break;
      case kAverage:
        predicted = (a + b) / 2;
        break;
      case kPaeth:
        predicted = Paeth(a, b, c);
        break;
    }
    out[i] = static_cast<std::uint8_t>(row[i] - predicted);
  }
}

}  // namespace

PngRowFilter::PngRowFilter(std::size_t row_bytes, std::size_t pixel_bytes, std::int64_t width,
                           std::int64_t height)
    : pixel_bytes_(pixel_bytes),
      up_(height > 1),
      left_(width > 1),
      previous_(row_bytes, 0),
      candidate_(row_bytes),
      best_(row_bytes) {}

void PngRowFilter::Filter(std::span<const std::uint8_t> row, std::vector<std::uint8_t>& out) {
  FilterType best = kNone;
  std::uint64_t least = UINT64_MAX;
  for (const FilterType filter : {kNone, kSub, kUp, kAverage, kPaeth}) {
    const bool needs_up = filter == kUp || filter == kAverage || filter == kPaeth;
    const bool needs_left = filter == kSub || filter == kAverage || filter == kPaeth;
    if ((needs_up && !up_) || (needs_left && !left_)) continue;
    Apply(filter, row, previous_, pixel_bytes_, candidate_.data());
    const std::uint64_t magnitude = Magnitude(candidate_);
    if (magnitude < least) {
      least = magnitude;
      best = filter;
      std::swap(best_, candidate_);
    }
  }
  out.push_back(best);
  out.insert(out.end(), best_.begin(), best_.end());
  std::copy(row.begin(), row.end(), previous_.begin());
}

}  // namespace tramelle::detail
