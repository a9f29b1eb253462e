// The segmented deflate: at every place a cut can fall, zlib and libdeflate
// (an independent inflater) give back the input; the stream does not depend
// on the number of threads nor on how the input was written; one segment
// is the coder's ordinary stream; and each segment's matches reach into the
// one before.
#include "picture/internal/segmented_deflate.h"

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "picture/internal/deflate_encoder.h"

namespace tramelle::detail {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Coder = SegmentedDeflateOptions::Coder;

// zlib's inflate; false when `stream` is not one whole zlib stream.
bool ZlibInflate(const Bytes& stream, std::size_t size, Bytes& out) {
  out.assign(size + 1, 0);
  uLongf n = out.size();
  if (uncompress(out.data(), &n, stream.data(), static_cast<uLong>(stream.size())) != Z_OK)
    return false;
  out.resize(n);
  return true;
}

// libdeflate's inflate, which also checks the Adler-32.
bool LibdeflateInflate(const Bytes& stream, std::size_t size, Bytes& out) {
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  out.assign(size, 0);
  std::size_t in = 0;
  std::size_t n = 0;
  const libdeflate_result result = libdeflate_zlib_decompress_ex(d, stream.data(), stream.size(),
                                                                 out.data(), out.size(), &in, &n);
  libdeflate_free_decompressor(d);
  out.resize(n);
  return result == LIBDEFLATE_SUCCESS && in == stream.size();
}

// Rows of a dithered-looking pattern: period 8 across and down, with noise,
// so that matches lie a few rows up, across any cut.
Bytes DitheredRows(std::size_t row_bytes, std::size_t rows, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes bytes;
  for (std::size_t y = 0; y < rows; ++y) {
    bytes.push_back(static_cast<std::uint8_t>(y % 5));  // a filter byte
    for (std::size_t x = 1; x < row_bytes; ++x) {
      const auto value = static_cast<std::uint8_t>((x * 7 + (y % 8) * 13) % 8);
      bytes.push_back(rng() % 61 == 0 ? static_cast<std::uint8_t>(rng()) : value);
    }
  }
  return bytes;
}

struct Coding {
  Coder coder;
  int level;
  bool filtered = false;
};
constexpr Coding kCodings[] = {{Coder::kOwn, 7},  {Coder::kOwn, 9},  {Coder::kZlib, 0},
                               {Coder::kZlib, 1}, {Coder::kZlib, 6}, {Coder::kZlib, 7, true}};

std::string Name(const Coding& coding) {
  return std::string(coding.coder == Coder::kOwn ? "own " : "zlib ") +
         std::to_string(coding.level) + (coding.filtered ? " filtered" : "");
}

Bytes Segmented(const Bytes& bytes, const Coding& coding, std::size_t segment, int threads,
                std::size_t piece = 0) {
  SegmentedDeflate deflate({.coder = coding.coder,
                            .level = coding.level,
                            .filtered = coding.filtered,
                            .segment_bytes = segment,
                            .threads = threads});
  Bytes stream;
  const auto take = [&] {
    stream.insert(stream.end(), deflate.output().begin(), deflate.output().end());
    deflate.output().clear();
  };
  if (piece == 0) piece = bytes.size() + 1;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    EXPECT_TRUE(
        deflate.Write(std::span(bytes).subspan(at, std::min(piece, bytes.size() - at))).ok());
    take();
  }
  EXPECT_TRUE(deflate.Finish().ok());
  take();
  return stream;
}

TEST(SegmentedDeflate, EveryCutInflatesToTheInputThroughZlibAndLibdeflate) {
  constexpr std::size_t kRow = 1201;
  struct Case {
    const char* what;
    std::size_t rows;
    std::size_t segment;
    std::size_t extra;  // bytes after the rows
  };
  const Case cases[] = {
      {"nothing", 0, 4096, 0},
      {"one byte", 0, 4096, 1},
      {"a segment of one row", 40, kRow, 0},
      {"rows longer than a segment", 30, 500, 0},
      {"a segment of one byte", 2, 1, 0},
      {"a last segment of one byte", 0, kRow, kRow * 3 + 1},
      {"an input of whole segments", 0, 1000, 5000},
      {"segments longer than the window", 120, 40000, 7},
      {"one segment, all of it", 50, 1 << 20, 0},
  };
  for (const Coding& coding : kCodings) {
    for (const Case& c : cases) {
      SCOPED_TRACE(Name(coding) + ": " + c.what);
      Bytes bytes = DitheredRows(kRow, c.rows, 3);
      const Bytes extra = DitheredRows(c.extra, 1, 5);
      bytes.insert(bytes.end(), extra.begin(), extra.end());
      const Bytes stream = Segmented(bytes, coding, c.segment, 3);
      Bytes out;
      ASSERT_TRUE(ZlibInflate(stream, bytes.size(), out));
      EXPECT_EQ(out, bytes);
      ASSERT_TRUE(LibdeflateInflate(stream, bytes.size(), out));
      EXPECT_EQ(out, bytes);
    }
  }
}

TEST(SegmentedDeflate, TheStreamIsTheSameForAnyThreadsAndAnyWrites) {
  const Bytes bytes = DitheredRows(3001, 200, 11);
  for (const Coding& coding : kCodings) {
    SCOPED_TRACE(Name(coding));
    const Bytes one = Segmented(bytes, coding, 20000, 1);
    for (const int threads : {2, 7, 15}) {
      EXPECT_EQ(Segmented(bytes, coding, 20000, threads), one) << threads;
      EXPECT_EQ(Segmented(bytes, coding, 20000, threads, 977), one)
          << threads << " threads, written in pieces";
    }
  }
}

// Streams side by side, as the pictures of a batch are saved, share one
// thread per hardware thread: one started while another holds them all
// compresses on its own thread, to the same bytes.
TEST(SegmentedDeflate, StreamsSideBySideDrawOnOneBudgetOfThreads) {
  const Bytes bytes = DitheredRows(3001, 200, 12);
  const Coding coding{Coder::kOwn, 7};
  const Bytes alone = Segmented(bytes, coding, 20000, 1);
  const int hardware = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  ASSERT_EQ(CompressorThreadsInUse(), 0);
  {
    SegmentedDeflate first({.segment_bytes = 20000, .threads = hardware + 3});
    ASSERT_TRUE(first.Write(bytes).ok());  // many segments: its threads start
    EXPECT_EQ(CompressorThreadsInUse(), hardware);
    EXPECT_EQ(Segmented(bytes, coding, 20000, 4), alone);
    EXPECT_EQ(CompressorThreadsInUse(), hardware);
    ASSERT_TRUE(first.Finish().ok());
    EXPECT_EQ(first.output(), alone);
  }
  EXPECT_EQ(CompressorThreadsInUse(), 0);
}

TEST(SegmentedDeflate, OneSegmentIsTheCodersOrdinaryStream) {
  const Bytes bytes = DitheredRows(777, 90, 2);
  EXPECT_EQ(Segmented(bytes, {Coder::kOwn, 8}, bytes.size(), 4),
            DeflateAll(bytes, DeflateSettingsOfLevel(8)));
  for (const int level : {0, 1, 3, 6, 9}) {
    Bytes zlib(compressBound(static_cast<uLong>(bytes.size())));
    uLongf n = zlib.size();
    ASSERT_EQ(compress2(zlib.data(), &n, bytes.data(), static_cast<uLong>(bytes.size()), level),
              Z_OK);
    zlib.resize(n);
    EXPECT_EQ(Segmented(bytes, {Coder::kZlib, level}, bytes.size(), 4), zlib) << level;
  }
}

// A segment that repeats the one before costs a few bytes only when it is
// primed with it.
TEST(SegmentedDeflate, EachSegmentMatchesIntoTheOneBefore) {
  std::mt19937 rng(9);
  Bytes noise(8000);
  for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
  Bytes bytes;
  for (int k = 0; k < 6; ++k) bytes.insert(bytes.end(), noise.begin(), noise.end());
  for (const Coding& coding : {kCodings[0], kCodings[4]}) {
    SCOPED_TRACE(Name(coding));
    const Bytes stream = Segmented(bytes, coding, noise.size(), 4);
    EXPECT_LT(stream.size(), noise.size() + 1000);
    Bytes out;
    ASSERT_TRUE(LibdeflateInflate(stream, bytes.size(), out));
    EXPECT_EQ(out, bytes);
  }
}

}  // namespace
}  // namespace tramelle::detail
