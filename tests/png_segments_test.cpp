// PNG saves large enough to be compressed in several segments: written
// whole and a few rows at a time they are the same file, and libpng reads
// back the pixels (and the alpha) saved, for every layout.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "picture/file_bytes.h"
#include "picture/internal/picture_formats.h"
#include "picture/internal/png_layout.h"
#include "picture/internal/segmented_deflate.h"
#include "picture/picture_file.h"
#include "picture/row_writer.h"

namespace tramelle::detail {
namespace {

using Bytes = std::vector<std::uint8_t>;

// What `write` puts into a sink, read back.
template <typename Write>
Bytes Written(const Write& write) {
  // tmpfile gives a stream over a nameless file that goes away at fclose, so nothing is left
  // behind even when an expectation above the close fails, since EXPECT does not return early.
  std::FILE* file = std::tmpfile();
  Bytes bytes;
  {
    // The sink writes to the descriptor under the stream, so nothing passes through the stream's
    // own buffer. The inner block ends the sink's life before the read; the rewind is needed
    // because both share one file offset, which stands at the end after writing.
    ByteSink sink(fileno(file));
    EXPECT_TRUE(write(sink).ok());
    EXPECT_TRUE(sink.Flush());
  }
  std::rewind(file);
  // c is an int so that a 0xFF byte, 255, stays distinct from EOF, which is negative.
  for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(static_cast<std::uint8_t>(c));
  std::fclose(file);
  return bytes;
}

// Noise over a period-8 pattern of `colours` colours (all of them when 0):
// a palette, grey or full-colour picture.
Surface PictureOf(int width, int height, int colours, bool grey, std::uint32_t seed) {
  // The standard fixes the output of mt19937 for a given seed, so the same arguments give the same
  // picture on each platform.
  std::mt19937 rng(seed);
  Surface picture(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The pattern alone reaches 7 * 29 + 7 * 3 = 224, and about one pixel in 17 gets up to 63
      // more, so v lies in 0 to 287.
      int v = (x % 8) * 29 + (y % 8) * 3 + (rng() % 17 == 0 ? static_cast<int>(rng() % 64) : 0);
      // With a colour count, all three channels follow from v alone, so the picture has at most
      // that many colours: 200 fits a palette of 256.
      if (colours > 0) v %= colours;
      const int r = v & 0xFF;
      // Without a colour count, green follows the diagonal and blue is random, which gives far
      // more than 256 colours and rules out a palette.
      const int g = grey ? r : (colours > 0 ? (v * 7) & 0xFF : (x + y) & 0xFF);
      const int b = grey ? r : (colours > 0 ? (v * 13) & 0xFF : static_cast<int>(rng() & 0xFF));
      picture.Row(y)[static_cast<std::size_t>(x)] = PackColour(r, g, b);
    }
  }
  return picture;
}

TEST(PngSegments, WholeAndInRowsTheSameFileThatReadsBackExactly) {
  struct Case {
    const char* what;
    int width;
    int height;
    int colours;
    bool grey;
    int level;
  };
  // Each holds more filtered bytes than a segment.
  const Case cases[] = {
      {"palette, own encoder", 1500, 800, 200, false, 7},
      {"palette, zlib", 1500, 800, 200, false, 5},
      {"grey", 1300, 700, 256, true, 9},
      {"full colour, own encoder", 700, 500, 0, false, 7},
      {"full colour, zlib", 700, 500, 0, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Surface picture = PictureOf(c.width, c.height, c.colours, c.grey, 7);
    SaveOptions options;
    options.png_compression = c.level;
    const Bytes whole = Written([&](ByteSink& sink) { return WritePng(picture, sink, options); });
    ASSERT_GT(whole.size(), 0u);
    const PngLayout layout = ChoosePngLayout(picture, false);
    // The layout is settled from the whole picture beforehand, because the row writer sees a few
    // rows at a time and cannot look ahead.
    const Bytes in_rows = Written([&](ByteSink& sink) {
      auto writer = OpenPngRowWriter(sink, picture.width(), picture.height(), layout, c.level);
      if (!writer.ok()) return writer.status();
      const auto width = static_cast<std::size_t>(picture.width());
      // Seven does not divide 800 or 500, so the last call is a short one there: 800 = 114 * 7 + 2
      // leaves 2 rows and 500 = 71 * 7 + 3 leaves 3. For 700 rows it comes out even.
      for (int y = 0; y < picture.height(); y += 7) {
        const int n = std::min(7, picture.height() - y);
        if (Status status =
                (*writer)->WriteRows(y, n,
                                     picture.Pixels().subspan(static_cast<std::size_t>(y) * width,
                                                              static_cast<std::size_t>(n) * width));
            !status.ok())
          return status;
      }
      return (*writer)->Finish();
    });
    EXPECT_TRUE(in_rows == whole);
    ByteSource source(whole);
    Surface read;
    PictureExtras extras;
    ASSERT_TRUE(ReadPng(source, PictureLimits{}, read, extras).ok());
    EXPECT_TRUE(std::equal(read.Pixels().begin(), read.Pixels().end(), picture.Pixels().begin(),
                           picture.Pixels().end()));
  }
}

TEST(PngSegments, AlphaReadsBackExactly) {
  const Surface picture = PictureOf(600, 500, 0, false, 3);
  Bytes alpha(picture.pixel_count());
  // 251 is prime, so the values run through all of 0 to 250 before repeating. A row of 600 is no
  // multiple of 251, so neighbouring rows differ and a shifted row would show.
  for (std::size_t i = 0; i < alpha.size(); ++i) alpha[i] = static_cast<std::uint8_t>(i * 7 % 251);
  SaveOptions options;
  options.alpha = alpha;
  const Bytes file = Written([&](ByteSink& sink) { return WritePng(picture, sink, options); });
  ByteSource source(file);
  Surface read;
  PictureExtras extras;
  extras.keep_alpha = true;
  ASSERT_TRUE(ReadPng(source, PictureLimits{}, read, extras).ok());
  EXPECT_TRUE(extras.alpha == alpha);
}

}  // namespace
}  // namespace tramelle::detail
