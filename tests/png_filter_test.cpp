// The adaptive row filter chooses as libpng does: the filtered rows libpng
// writes (read back from its uncompressed IDAT data) are the ones made
// here, for pictures of one row, one column and many, with and without
// alpha, whether the rows come all at once or a few at a time.
#include "picture/internal/png_filter.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace tramelle::detail {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The io pointer is the Bytes handed to png_set_write_fn, so libpng's writes collect in memory, in
// the order it makes them.
void Append(png_structp png, png_bytep data, std::size_t n) {
  auto* file = static_cast<Bytes*>(png_get_io_ptr(png));
  file->insert(file->end(), data, data + n);
}
// Passed instead of null, for which libpng would fall back to its own flush and take the io
// pointer for a stdio FILE.
void NoFlush(png_structp) {}

// What libpng writes of `rows`, stored uncompressed, as the inflated data
// of its IDAT chunks.
Bytes LibpngFilteredRows(const std::vector<Bytes>& rows, int width, bool alpha) {
  Bytes file;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here; the empty result then stands for the failure.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &file, Append, NoFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(rows.size()), 8,
               alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Level 0 only stores the bytes. No filter is asked for, so libpng makes its own choice for each
  // row.
  png_set_compression_level(png, 0);
  png_write_info(png, info);
  for (const Bytes& row : rows) png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  Bytes stream;
  // Chunks follow the 8-byte signature, each with 4 bytes of big-endian length, 4 of type, the
  // data and 4 of checksum. IHDR, with 13 bytes of data, runs from 8 to 33. The zlib stream may be
  // split over several IDAT chunks, so their data is joined before inflating.
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const std::size_t length = static_cast<std::size_t>(file[at]) << 24 |
                               static_cast<std::size_t>(file[at + 1]) << 16 |
                               static_cast<std::size_t>(file[at + 2]) << 8 | file[at + 3];
    if (std::string(file.begin() + static_cast<std::ptrdiff_t>(at + 4),
                    file.begin() + static_cast<std::ptrdiff_t>(at + 8)) == "IDAT")
      stream.insert(stream.end(), file.begin() + static_cast<std::ptrdiff_t>(at + 8),
                    file.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
    at += 12 + length;
  }
  // Each row is one filter byte and its samples: 37 RGB pixels make 1 + 111 = 112. The spare byte
  // at the end lets a stream one byte too long show as a difference in size. There must be at
  // least one row.
  Bytes out(rows.size() * (rows[0].size() + 1) + 1);
  uLongf n = out.size();
  if (uncompress(out.data(), &n, stream.data(), static_cast<uLong>(stream.size())) != Z_OK)
    return {};
  out.resize(n);
  return out;
}

// Samples that each filter suits somewhere: smooth gradients, flat runs,
// vertical stripes and noise.
int Sample(int x, int y, int channel, std::mt19937& rng) {
  // The kinds change every three rows and are shifted by one per channel: in rows 0 to 2 red is a
  // gradient while alpha is noise. Values may pass 255; the caller keeps the low byte.
  const int kind = (y / 3 + channel) % 4;
  return kind == 0   ? x * 3 + y
         : kind == 1 ? 200
         : kind == 2 ? (x % 7) * 30
                     : static_cast<int>(rng() % 256);
}

TEST(PngRowFilter, ChoosesAsLibpngDoes) {
  struct Case {
    int width;
    int height;
    bool alpha;
  };
  for (const Case c : {Case{37, 29, false}, Case{37, 29, true}, Case{50, 1, false},
                       Case{1, 40, false}, Case{1, 1, true}, Case{1100, 1000, false}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) +
                 (c.alpha ? " RGBA" : " RGB"));
    std::mt19937 rng(4);
    std::vector<ColourWord> pixels;
    Bytes alpha;
    std::vector<Bytes> rows;
    for (int y = 0; y < c.height; ++y) {
      Bytes row;
      for (int x = 0; x < c.width; ++x) {
        const int r = Sample(x, y, 0, rng);
        const int g = Sample(x, y, 1, rng);
        const int b = Sample(x, y, 2, rng);
        // Drawn without alpha too, so that the two 37 x 29 cases have the same colours.
        const int a = Sample(x, y, 3, rng);
        // The mask matches the casts for `row` below: a sample of 300 becomes 44 in both.
        pixels.push_back(PackColour(r & 0xFF, g & 0xFF, b & 0xFF));
        alpha.push_back(static_cast<std::uint8_t>(a));
        row.insert(row.end(), {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                               static_cast<std::uint8_t>(b)});
        if (c.alpha) row.push_back(static_cast<std::uint8_t>(a));
      }
      rows.push_back(row);
    }
    const Bytes theirs = LibpngFilteredRows(rows, c.width, c.alpha);
    const std::span<const std::uint8_t> alphas =
        c.alpha ? std::span(alpha) : std::span(alpha).first(0);
    Bytes whole;
    FilteredColourRows(c.width, c.height, c.alpha).Filter(pixels, alphas, c.height, whole);
    EXPECT_EQ(whole, theirs);
    // One object takes all the pieces, since a piece's first row is filtered against the last row
    // of the piece before.
    FilteredColourRows few(c.width, c.height, c.alpha);
    Bytes in_pieces;
    const auto width = static_cast<std::size_t>(c.width);
    for (int y = 0; y < c.height; y += 4) {
      // 29 rows go as seven pieces of four and one of a single row.
      const int n = std::min(4, c.height - y);
      const std::size_t first = static_cast<std::size_t>(y) * width;
      const std::size_t count = static_cast<std::size_t>(n) * width;
      // Without alpha the span is empty and is passed as it is: a subspan past its end would be
      // out of range.
      few.Filter(std::span(pixels).subspan(first, count),
                 c.alpha ? alphas.subspan(first, count) : alphas, n, in_pieces);
    }
    EXPECT_EQ(in_pieces, theirs);
  }
}

}  // namespace
}  // namespace tramelle::detail
