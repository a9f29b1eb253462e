/*
 * Turns colour words into PNG scanlines, each a filter byte followed by the filtered samples. A
 * batch of rows is first unpacked to bytes and then filtered, both steps spread over bands. Each
 * row is tried with the filters that the picture's shape allows, and the result with the smallest
 * sum of magnitudes is kept. The last unpacked row is held between calls, so batches must come in
 * order from the top.
 */
#include "picture/internal/png_filter.h"

#include <algorithm>
#include <cstdlib>

#include "surface/row_bands.h"

namespace tramelle::detail {
namespace {

enum FilterType : std::uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

// Returns whichever of a, b and c lies nearest to a + b - c, ties going to a, then to b. With a =
// 10, b = 20 and c = 12 the estimate is 18, the distances are 8, 2 and 6, and b is returned.
std::uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a);
  const int pb = std::abs(p - b);
  const int pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// The bytes read as signed, their magnitudes summed.
std::uint64_t Magnitude(const std::uint8_t* bytes, std::size_t n) {
  std::uint64_t sum = 0;
  // A byte of 254 counts as 2, so a small step down costs no more than a small step up.
  for (std::size_t i = 0; i < n; ++i) sum += bytes[i] < 128 ? bytes[i] : 256 - bytes[i];
  return sum;
}

template <FilterType kFilter>
void Apply(const std::uint8_t* row, const std::uint8_t* up, std::size_t n, std::size_t bpp,
           std::uint8_t* out) {
  for (std::size_t i = 0; i < n; ++i) {
    const int a = i >= bpp ? row[i - bpp] : 0;
    const int b = up[i];
    const int c = i >= bpp ? up[i - bpp] : 0;
    int predicted = 0;
    if constexpr (kFilter == kSub) predicted = a;
    if constexpr (kFilter == kUp) predicted = b;
    if constexpr (kFilter == kAverage) predicted = (a + b) / 2;
    if constexpr (kFilter == kPaeth) predicted = Paeth(a, b, c);
    // The difference wraps modulo 256, 3 - 5 giving 254, and a decoder undoes it by adding with
    // the same wrap.
    out[i] = static_cast<std::uint8_t>(row[i] - predicted);
  }
}

}  // namespace

void FilterPngRow(std::span<const std::uint8_t> row, std::span<const std::uint8_t> above,
                  const PngFilterShape& shape, std::uint8_t* out) {
  const std::size_t n = row.size();
  const std::size_t bpp = shape.pixel_bytes;
  std::vector<std::uint8_t> candidate(n);
  std::uint8_t* best = out + 1;
  std::copy(row.begin(), row.end(), best);
  out[0] = kNone;
  std::uint64_t least = Magnitude(best, n);
  const auto consider = [&](FilterType filter, auto apply) {
    apply(row.data(), above.data(), n, bpp, candidate.data());
    const std::uint64_t magnitude = Magnitude(candidate.data(), n);
    // Strictly less, so a tie stays with the filter tried earlier.
    if (magnitude < least) {
      least = magnitude;
      out[0] = filter;
      std::copy(candidate.begin(), candidate.end(), best);
    }
  };
  if (shape.left) consider(kSub, Apply<kSub>);
  if (shape.up) consider(kUp, Apply<kUp>);
  if (shape.up && shape.left) {
    consider(kAverage, Apply<kAverage>);
    consider(kPaeth, Apply<kPaeth>);
  }
}

FilteredColourRows::FilteredColourRows(int width, int height, bool alpha)
    : width_(static_cast<std::size_t>(width)),
      shape_{alpha ? std::size_t{4} : std::size_t{3}, height > 1, width > 1},
      above_(width_ * shape_.pixel_bytes, 0) {}

void FilteredColourRows::Filter(std::span<const ColourWord> pixels,
                                std::span<const std::uint8_t> alpha, int count,
                                std::vector<std::uint8_t>& out) {
  const std::size_t row_bytes = width_ * shape_.pixel_bytes;
  const auto rows = static_cast<std::size_t>(count);
  samples_.resize(row_bytes * rows);
  const std::size_t at = out.size();
  out.resize(at + (row_bytes + 1) * rows);
  const int bands = BandCount(pixels.size(), count, kAutoThreads);
  RenderInBands(count, bands, [&](int first, int end) {
    for (auto y = static_cast<std::size_t>(first); y < static_cast<std::size_t>(end); ++y) {
      std::uint8_t* samples = samples_.data() + y * row_bytes;
      for (std::size_t x = 0; x < width_; ++x) {
        const ColourWord c = pixels[y * width_ + x];
        *samples++ = static_cast<std::uint8_t>(RedOf(c));
        *samples++ = static_cast<std::uint8_t>(GreenOf(c));
        *samples++ = static_cast<std::uint8_t>(BlueOf(c));
        if (shape_.pixel_bytes == 4) *samples++ = alpha[y * width_ + x];
      }
    }
  });
  // Filtering reads the unfiltered row above, which may belong to another band, so it waits until
  // the whole batch is unpacked.
  RenderInBands(count, bands, [&](int first, int end) {
    for (auto y = static_cast<std::size_t>(first); y < static_cast<std::size_t>(end); ++y) {
      const std::span<const std::uint8_t> row(samples_.data() + y * row_bytes, row_bytes);
      const std::uint8_t* above = y == 0 ? above_.data() : row.data() - row_bytes;
      FilterPngRow(row, std::span(above, row_bytes), shape_, out.data() + at + y * (row_bytes + 1));
    }
  });
  // The next call's first row is filtered against this one. With no rows the old one stays, and
  // rows - 1 would wrap.
  if (rows > 0) std::copy_n(samples_.data() + (rows - 1) * row_bytes, row_bytes, above_.begin());
}

}  // namespace tramelle::detail
