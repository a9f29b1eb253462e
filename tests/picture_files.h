// Picture files for the tests of tramelle-cli, made here rather than by the
// writers under test: PPM and BMP byte by byte, PNG chunk by chunk with zlib,
// JPEG with libjpeg's encoder.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
// clang-format off
#include <jpeglib.h>
// clang-format on

#include "base/status.h"
#include "picture/file_bytes.h"
#include "picture/picture_file.h"
#include "surface/surface.h"

namespace tramelle::testing {

// What the picture library made of a file: the picture, or the refusal.
struct ReadResult {
  std::optional<Surface> picture;
  std::string error;  // the refusal's text, empty with a picture
};

inline ReadResult ResultOf(const Status& status, Surface& picture) {
  if (!status.ok()) return {std::nullopt, status.english()};
  return {std::move(picture), {}};
}

inline ReadResult Decoded(std::span<const std::uint8_t> bytes, PictureFormat format,
                          const PictureLimits& limits = {}) {
  Surface picture;
  const Status status = DecodePicture(bytes, format, picture, limits);
  return ResultOf(status, picture);
}

inline ReadResult Decoded(ByteSource& source, PictureFormat format) {
  Surface picture;
  const Status status = DecodePicture(source, format, picture);
  return ResultOf(status, picture);
}

inline ReadResult Loaded(const std::string& path) {
  Surface picture;
  const Status status = LoadPictureFile(path, picture);
  return ResultOf(status, picture);
}

// A small picture with every channel different.
inline Surface TestPicture(int width = 5, int height = 3) {
  Surface picture(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      picture.SetPixel(x, y, PackColour(40 * x + 1, 60 * y + 2, 7 * (x + y) + 3));
  }
  return picture;
}

inline void AppendBigEndian(std::string& bytes, std::uint32_t value, int size = 4) {
  for (int shift = 8 * (size - 1); shift >= 0; shift -= 8)
    bytes += static_cast<char>(value >> shift);
}

inline void AppendLittleEndian(std::string& bytes, std::uint32_t value, int size = 4) {
  for (int i = 0; i < size; ++i) bytes += static_cast<char>(value >> (8 * i));
}

// ---- PPM ----

inline std::string PpmFile(const Surface& picture) {
  std::string file =
      "P6\n" + std::to_string(picture.width()) + " " + std::to_string(picture.height()) + "\n255\n";
  for (ColourWord c : picture.Pixels()) {
    file += static_cast<char>(RedOf(c));
    file += static_cast<char>(GreenOf(c));
    file += static_cast<char>(BlueOf(c));
  }
  return file;
}

// ---- BMP ----

// EXIF data with only the orientation tag, little-endian, as a PNG's eXIf
// chunk holds it (a JPEG's APP1 has "Exif\0\0" before it).
inline std::string ExifWithOrientation(int orientation) {
  std::string tiff("II*\0", 4);
  AppendLittleEndian(tiff, 8);                                        // the first IFD
  AppendLittleEndian(tiff, 1, 2);                                     // one entry
  AppendLittleEndian(tiff, 0x0112, 2);                                // Orientation
  AppendLittleEndian(tiff, 3, 2);                                     // SHORT
  AppendLittleEndian(tiff, 1);                                        // one of them
  AppendLittleEndian(tiff, static_cast<std::uint32_t>(orientation));  // in place
  AppendLittleEndian(tiff, 0);                                        // no next IFD
  return tiff;
}

struct BmpLayout {
  int bits = 24;
  std::uint32_t compression = 0;
  std::uint32_t info_size = 40;
  bool top_down = false;
  std::vector<std::uint32_t> masks{};  // written after a 40-byte header, else inside it
  std::vector<ColourWord> palette{};   // as colour words; written as B, G, R, 0
  std::uint32_t colours_used = 0;
};

// A bitmap file whose rows are given as stored (`rows[0]` is the top row),
// each padded here to a multiple of 4 bytes.
inline std::string BmpFile(int width, int height, const BmpLayout& layout,
                           const std::vector<std::string>& rows) {
  std::string info;
  if (layout.info_size == 12) {
    AppendLittleEndian(info, 12);
    AppendLittleEndian(info, static_cast<std::uint32_t>(width), 2);
    AppendLittleEndian(info, static_cast<std::uint32_t>(height), 2);
    AppendLittleEndian(info, 1, 2);
    AppendLittleEndian(info, static_cast<std::uint32_t>(layout.bits), 2);
  } else {
    AppendLittleEndian(info, layout.info_size);
    AppendLittleEndian(info, static_cast<std::uint32_t>(width));
    AppendLittleEndian(info, static_cast<std::uint32_t>(layout.top_down ? -height : height));
    AppendLittleEndian(info, 1, 2);
    AppendLittleEndian(info, static_cast<std::uint32_t>(layout.bits), 2);
    AppendLittleEndian(info, layout.compression);
    AppendLittleEndian(info, 0);     // image size
    AppendLittleEndian(info, 2835);  // pixels per metre
    AppendLittleEndian(info, 2835);
    AppendLittleEndian(info, layout.colours_used);
    AppendLittleEndian(info, 0);  // important colours
    if (layout.info_size > 40) {
      for (std::uint32_t mask : layout.masks) AppendLittleEndian(info, mask);
    }
    info.resize(layout.info_size, '\0');
    if (layout.info_size == 40) {
      for (std::uint32_t mask : layout.masks) AppendLittleEndian(info, mask);
    }
  }
  for (ColourWord c : layout.palette) {
    info += static_cast<char>(BlueOf(c));
    info += static_cast<char>(GreenOf(c));
    info += static_cast<char>(RedOf(c));
    if (layout.info_size != 12) info += '\0';
  }
  std::string pixels;
  for (int stored = 0; stored < height; ++stored) {
    std::string padded = rows[static_cast<std::size_t>(stored)];
    padded.resize((padded.size() + 3) / 4 * 4, '\0');
    pixels += padded;
  }
  std::string file = "BM";
  AppendLittleEndian(file, static_cast<std::uint32_t>(14 + info.size() + pixels.size()));
  AppendLittleEndian(file, 0);
  AppendLittleEndian(file, static_cast<std::uint32_t>(14 + info.size()));
  return file + info + pixels;
}

// The rows of `picture` as 24-bit blue, green, red bytes, in stored order.
inline std::vector<std::string> BgrRows(const Surface& picture, bool top_down) {
  std::vector<std::string> rows;
  for (int i = 0; i < picture.height(); ++i) {
    const int y = top_down ? i : picture.height() - 1 - i;
    std::string row;
    for (ColourWord c : picture.Row(y)) {
      row += static_cast<char>(BlueOf(c));
      row += static_cast<char>(GreenOf(c));
      row += static_cast<char>(RedOf(c));
    }
    rows.push_back(row);
  }
  return rows;
}

inline std::string Bmp24File(const Surface& picture, bool top_down = false) {
  return BmpFile(picture.width(), picture.height(), {.top_down = top_down},
                 BgrRows(picture, top_down));
}

// ---- PNG ----

// One chunk: length, type and data, CRC-32 of type and data.
inline void AppendChunk(std::string& png, std::string_view type, std::string_view data) {
  AppendBigEndian(png, static_cast<std::uint32_t>(data.size()));
  const std::string type_and_data = std::string(type) + std::string(data);
  png += type_and_data;
  AppendBigEndian(
      png, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(type_and_data.data()),
                                            static_cast<uInt>(type_and_data.size()))));
}

inline std::string Compressed(const std::string& bytes) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  EXPECT_EQ(
      compress(reinterpret_cast<Bytef*>(out.data()), &size,
               reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size())),
      Z_OK);
  out.resize(size);
  return out;
}

struct PngLayout {
  int bit_depth = 8;
  int colour_type = 2;         // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGB and alpha
  std::string palette{};       // PLTE data
  std::string transparency{};  // tRNS data
  bool interlaced = false;     // Adam7; 8-bit samples only
  int bytes_per_pixel = 3;     // for interlacing
  std::vector<std::pair<std::string, std::string>> chunks{};  // more chunks before IDAT
};

// A PNG of raw rows (samples packed as the format says, no filter byte).
inline std::string PngFile(int width, int height, const PngLayout& layout,
                           const std::vector<std::string>& rows) {
  std::string header;
  AppendBigEndian(header, static_cast<std::uint32_t>(width));
  AppendBigEndian(header, static_cast<std::uint32_t>(height));
  header += static_cast<char>(layout.bit_depth);
  header += static_cast<char>(layout.colour_type);
  header += std::string("\0\0", 2);
  header += static_cast<char>(layout.interlaced ? 1 : 0);
  std::string filtered;
  if (!layout.interlaced) {
    for (const std::string& row : rows) filtered += '\0' + row;
  } else {
    // The seven passes, each a picture of its own: (x0, y0, dx, dy).
    constexpr int kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                   {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    const auto n = static_cast<std::size_t>(layout.bytes_per_pixel);
    for (const auto& pass : kPasses) {
      if (pass[0] >= width || pass[1] >= height) continue;
      for (int y = pass[1]; y < height; y += pass[3]) {
        filtered += '\0';
        for (int x = pass[0]; x < width; x += pass[2])
          filtered += rows[static_cast<std::size_t>(y)].substr(static_cast<std::size_t>(x) * n, n);
      }
    }
  }
  std::string png("\x89PNG\r\n\x1a\n", 8);
  AppendChunk(png, "IHDR", header);
  if (!layout.palette.empty()) AppendChunk(png, "PLTE", layout.palette);
  if (!layout.transparency.empty()) AppendChunk(png, "tRNS", layout.transparency);
  for (const auto& [type, data] : layout.chunks) AppendChunk(png, type, data);
  AppendChunk(png, "IDAT", Compressed(filtered));
  AppendChunk(png, "IEND", "");
  return png;
}

// `pixel` repeated for every pixel of a `width` x `height` picture.
inline std::string Flat(int width, int height, const std::string& pixel) {
  std::string samples;
  for (int i = 0; i < width * height; ++i) samples += pixel;
  return samples;
}

inline std::vector<std::string> RgbRows(const Surface& picture) {
  std::vector<std::string> rows;
  for (int y = 0; y < picture.height(); ++y) {
    std::string row;
    for (ColourWord c : picture.Row(y)) {
      row += static_cast<char>(RedOf(c));
      row += static_cast<char>(GreenOf(c));
      row += static_cast<char>(BlueOf(c));
    }
    rows.push_back(row);
  }
  return rows;
}

inline std::string PngFile(const Surface& picture, bool interlaced = false) {
  return PngFile(picture.width(), picture.height(), {.interlaced = interlaced}, RgbRows(picture));
}

// ---- JPEG ----

struct JpegLayout {
  J_COLOR_SPACE space = JCS_RGB;  // of the samples given: JCS_RGB, JCS_GRAYSCALE or JCS_CMYK
  int components = 3;
  int quality = 100;
  bool progressive = false;
  std::vector<jpeg_scan_info> scans{};  // a scan script of its own, when not empty
  std::string exif{};                   // an APP1 segment's data, when not empty
  std::string icc{};                    // an ICC profile, when not empty
};

// A JPEG of `width` x `height` pixels whose samples are given row after
// row, `layout.components` of them per pixel.
inline std::string JpegFile(int width, int height, const std::string& samples,
                            const JpegLayout& layout = {}) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* bytes = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &bytes, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = layout.components;
  info.in_color_space = layout.space;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, layout.quality, TRUE);
  if (layout.progressive) jpeg_simple_progression(&info);
  if (!layout.scans.empty()) {
    info.scan_info = layout.scans.data();
    info.num_scans = static_cast<int>(layout.scans.size());
  }
  jpeg_start_compress(&info, TRUE);
  if (!layout.exif.empty()) {
    jpeg_write_marker(&info, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(layout.exif.data()),
                      static_cast<unsigned int>(layout.exif.size()));
  }
  if (!layout.icc.empty()) {
    jpeg_write_icc_profile(&info, reinterpret_cast<const JOCTET*>(layout.icc.data()),
                           static_cast<unsigned int>(layout.icc.size()));
  }
  std::string copy = samples;
  const std::size_t row_bytes = static_cast<std::size_t>(width * layout.components);
  while (info.next_scanline < info.image_height) {
    JSAMPROW rows[1] = {reinterpret_cast<JSAMPROW>(copy.data() + info.next_scanline * row_bytes)};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string file(reinterpret_cast<const char*>(bytes), size);
  std::free(bytes);
  return file;
}

}  // namespace tramelle::testing
