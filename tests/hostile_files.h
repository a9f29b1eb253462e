// Small files that would cost a careless decoder much work: many scans over
// a large JPEG, a compressed tail after a PNG's last row, a damaged start of
// a large file. Built by hand so that each shows one fault.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "picture_files.h"

namespace tramelle::testing {

// ---- JPEG, arithmetic coded ----

inline void AppendSegment(std::string& jpeg, int marker, const std::string& payload) {
  jpeg += '\xFF';
  jpeg += static_cast<char>(marker);
  AppendBigEndian(jpeg, static_cast<std::uint32_t>(payload.size() + 2), 2);
  jpeg += payload;
}

inline constexpr int kArithmeticSequential = 0xC9;   // SOF9
inline constexpr int kArithmeticProgressive = 0xCA;  // SOF10

// One scan's header: the components (1 to 3) it holds, its spectral
// selection and its successive approximation.
struct JpegScan {
  std::vector<int> components;
  int start = 0, end = 63, high = 0, low = 0;
};

// A picture of three components without subsampling, all through one
// quantization table, whose every scan holds two zero bytes of data: the
// decoder reads zeros on from there, over every block of the scan.
inline std::string ScansJpeg(int width, int height, int frame, const std::vector<JpegScan>& scans) {
  std::string jpeg = "\xFF\xD8";
  AppendSegment(jpeg, 0xDB, std::string(1, '\0') + std::string(64, '\1'));
  std::string header = "\x08";
  AppendBigEndian(header, static_cast<std::uint32_t>(height), 2);
  AppendBigEndian(header, static_cast<std::uint32_t>(width), 2);
  header += '\3';
  for (char id : {'\1', '\2', '\3'}) header += std::string{id, '\x11', '\0'};
  AppendSegment(jpeg, frame, header);
  for (const JpegScan& scan : scans) {
    std::string sos(1, static_cast<char>(scan.components.size()));
    for (int id : scan.components) sos += std::string{static_cast<char>(id), '\0'};
    sos += static_cast<char>(scan.start);
    sos += static_cast<char>(scan.end);
    sos += static_cast<char>(scan.high << 4 | scan.low);
    AppendSegment(jpeg, 0xDA, sos);
    jpeg += std::string(2, '\0');
  }
  return jpeg + "\xFF\xD9";
}

// ---- PNG ----

// A zlib stream of `head` followed by `tail_bytes` or a little more of
// compressed zeros (a thousand zeros to a byte). Raw deflate pieces, each
// ended by a full flush, join into one stream.
inline std::string CompressedWithTail(const std::string& head, std::size_t tail_bytes) {
  const auto deflated = [](const std::string& bytes, int flush) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_NE(deflate(&stream, flush), Z_STREAM_ERROR);
    out.resize(out.size() - stream.avail_out);
    deflateEnd(&stream);
    return out;
  };
  const std::string zeros(1 << 20, '\0');
  const std::string piece = deflated(zeros, Z_FULL_FLUSH);
  const uLong zeros_adler =
      adler32(1, reinterpret_cast<const Bytef*>(zeros.data()), static_cast<uInt>(zeros.size()));
  std::string stream = "\x78\xDA" + deflated(head, Z_FULL_FLUSH);
  uLong adler =
      adler32(1, reinterpret_cast<const Bytef*>(head.data()), static_cast<uInt>(head.size()));
  for (std::size_t done = 0; done < tail_bytes; done += piece.size()) {
    stream += piece;
    adler = adler32_combine(adler, zeros_adler, static_cast<z_off_t>(zeros.size()));
  }
  stream += deflated("", Z_FINISH);
  AppendBigEndian(stream, static_cast<std::uint32_t>(adler));
  return stream;
}

// A PNG of 8-bit RGBA rows, unfiltered, whose compressed data go on after
// the last row with `tail_bytes` of compressed zeros.
inline std::string PngWithTail(int width, const std::vector<std::string>& rgba_rows,
                               std::size_t tail_bytes) {
  std::string header;
  AppendBigEndian(header, static_cast<std::uint32_t>(width));
  AppendBigEndian(header, static_cast<std::uint32_t>(rgba_rows.size()));
  header += std::string("\x08\x06\0\0\0", 5);
  std::string filtered;
  for (const std::string& row : rgba_rows) filtered += std::string(1, '\0') + row;
  std::string png("\x89PNG\r\n\x1a\n", 8);
  AppendChunk(png, "IHDR", header);
  AppendChunk(png, "IDAT", CompressedWithTail(filtered, tail_bytes));
  AppendChunk(png, "IEND", "");
  return png;
}

}  // namespace tramelle::testing
