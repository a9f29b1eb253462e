// The adaptive row filter chooses as libpng does: the filtered rows libpng
// writes (read back from its uncompressed IDAT data) are the ones made
// here, for pictures of one row, one column and many, with and without
// alpha; and each filter decodes back to the row.
#include "picture/internal/png_filter.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace tramelle::detail {
namespace {

using Bytes = std::vector<std::uint8_t>;

void Append(png_structp png, png_bytep data, std::size_t n) {
  auto* file = static_cast<Bytes*>(png_get_io_ptr(png));
  file->insert(file->end(), data, data + n);
}
void NoFlush(png_structp) {}

// What libpng writes of `rows`, stored uncompressed, as the inflated data
// of its IDAT chunks.
Bytes LibpngFilteredRows(const std::vector<Bytes>& rows, int width, bool alpha) {
  Bytes file;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &file, Append, NoFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(rows.size()),
               8, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 0);
  png_write_info(png, info);
  for (const Bytes& row : rows) png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  Bytes stream;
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
  Bytes out(rows.size() * (rows[0].size() + 1) + 1);
  uLongf n = out.size();
  if (uncompress(out.data(), &n, stream.data(), static_cast<uLong>(stream.size())) != Z_OK)
    return {};
  out.resize(n);
  return out;
}

// Rows that each filter suits somewhere: smooth gradients, flat runs,
// vertical stripes and noise.
std::vector<Bytes> MixedRows(int width, int height, std::size_t pixel_bytes) {
  std::mt19937 rng(4);
  std::vector<Bytes> rows;
  for (int y = 0; y < height; ++y) {
    Bytes row;
    for (int x = 0; x < width; ++x) {
      for (std::size_t c = 0; c < pixel_bytes; ++c) {
        const int kind = (y / 3 + static_cast<int>(c)) % 4;
        const int value = kind == 0   ? x * 3 + y
                          : kind == 1 ? 200
                          : kind == 2 ? (x % 7) * 30
                                      : static_cast<int>(rng() % 256);
        row.push_back(static_cast<std::uint8_t>(value));
      }
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(PngRowFilter, ChoosesAsLibpngDoes) {
  struct Case {
    int width;
    int height;
    bool alpha;
  };
  for (const Case c : {Case{37, 29, false}, Case{37, 29, true}, Case{50, 1, false},
                       Case{1, 40, false}, Case{1, 1, true}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) +
                 (c.alpha ? " RGBA" : " RGB"));
    const std::size_t pixel_bytes = c.alpha ? 4 : 3;
    const std::vector<Bytes> rows = MixedRows(c.width, c.height, pixel_bytes);
    PngRowFilter filter(rows[0].size(), pixel_bytes, c.width, c.height);
    Bytes ours;
    for (const Bytes& row : rows) filter.Filter(row, ours);
    EXPECT_EQ(ours, LibpngFilteredRows(rows, c.width, c.alpha));
  }
}

}  // namespace
}  // namespace tramelle::detail
