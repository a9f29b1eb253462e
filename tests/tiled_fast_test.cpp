// Tiled dithering through the row decider against the plain per-pixel
// decision: every kernel, every level count, every channel value and every
// threshold, then whole pictures of awkward sizes, in colour and grey, on one
// thread and on several.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <string>
#include <vector>

#include "dither/tiled.h"
#include "matrix/matrix_store.h"
#include "matrix/quantizer.h"
#include "matrix/random_source.h"
#include "surface/grey.h"
#include "surface/picture.h"
#include "surface/row_bands.h"
#include "surface/surface.h"

namespace tramelle {
namespace {

using detail::InstructionSet;

struct Counts {
  int red, green, blue;
};

int PlainChannel(int v, int n, int threshold) {
  const auto steps = ChannelSteps(n);
  const auto bounds = ChannelBounds(v, steps.input_step, steps.output_step);
  return QuantizeChannel(v, bounds.upper, bounds.lower, threshold);
}

// The tiled method written out plainly: each pixel's three channels through
// ChannelBounds and QuantizeChannel with element (x mod width, y mod height).
Surface PlainTiled(const Surface& source, Counts n, const TiledMatrix& matrix, GreyOption grey) {
  Surface out(source.width(), source.height());
  for (int y = 0; y < source.height(); ++y) {
    for (int x = 0; x < source.width(); ++x) {
      const ColourWord c = source.Pixel(x, y);
      int red = RedOf(c);
      int green = GreenOf(c);
      int blue = BlueOf(c);
      if (grey.enabled) red = green = blue = GreyLevel(c, grey.green_emphasis);
      const int t = matrix.thresholds[CellIndex(x % matrix.width, y % matrix.height)];
      out.SetPixel(x, y,
                   PackColour(PlainChannel(red, n.red, t), PlainChannel(green, n.green, t),
                              PlainChannel(blue, n.blue, t)));
    }
  }
  return out;
}

Surface Render(InstructionSet kernel, const Surface& source, Counts n, const TiledMatrix& matrix,
               GreyOption grey = {}, int threads = 1) {
  Surface canvas(source.width(), source.height());
  detail::RenderTiledWith(kernel, source, canvas, {n.red, n.green, n.blue},
                          {.matrix = matrix, .grey = grey, .threads = threads});
  return canvas;
}

Matrix64 RandomThresholds(std::uint32_t seed, int low = 0, int high = 255) {
  RandomSource random;
  random.Seed(seed);
  Matrix64 m{};
  for (std::int32_t& t : m) t = low + random.Next() % (high - low + 1);
  return m;
}

Surface Photograph() {
  Surface picture;
  LoadPicture(picture);
  return picture;
}

// A picture of any size cut from the photograph, repeated where it is larger,
// with a few pure colours and extremes mixed in.
Surface PictureOfSize(int width, int height) {
  static const Surface photo = Photograph();
  Surface out(width, height);
  RandomSource random;
  random.Seed(static_cast<std::uint32_t>(width * 1000 + height));
  constexpr ColourWord kExtremes[] = {0u, kWhite, 0x0000FFu, 0x00FF00u, 0xFF0000u, 0x7F8081u};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      ColourWord c = photo.Pixel((x * 7) % photo.width(), (y * 3) % photo.height());
      if (random.Next() % 16 == 0) c = kExtremes[random.Next() % 6];
      out.SetPixel(x, y, c);
    }
  }
  return out;
}

class TiledKernelTest : public ::testing::TestWithParam<InstructionSet> {
 protected:
  void SetUp() override {
    if (!detail::IsAvailable(GetParam())) GTEST_SKIP() << "this processor lacks the kernel";
  }
};

INSTANTIATE_TEST_SUITE_P(Kernels, TiledKernelTest,
                         ::testing::Values(InstructionSet::kPortable, InstructionSet::kAvx2,
                                           InstructionSet::kAvx512Vbmi),
                         [](const auto& info) -> std::string {
                           switch (info.param) {
                             case InstructionSet::kPortable:
                               return "Portable";
                             case InstructionSet::kAvx2:
                               return "Avx2";
                             case InstructionSet::kAvx512Vbmi:
                               return "Avx512Vbmi";
                           }
                           return "Unknown";
                         });

// A 256x256 picture and a 64x64 matrix that together hold every pair of a
// channel value and a threshold: at (x, y) the value is x / 64 + 4 * (y / 4)
// and the threshold x % 64 + 64 * (y % 4). Each channel sees every value and,
// over the loop, every level count, each channel with a different one.
TEST_P(TiledKernelTest, EveryCountValueAndThresholdMatchesThePlainForm) {
  Surface picture(256, 256);
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      const int v = x / 64 + 4 * (y / 4);
      picture.SetPixel(x, y, PackColour(v, 255 - v, (v * 97 + 13) & 0xFF));
    }
  }
  Matrix64 thresholds{};
  for (int i = 0; i < kMatrixEdge; ++i) {
    for (int j = 0; j < kMatrixEdge; ++j) thresholds[CellIndex(i, j)] = i + 64 * (j % 4);
  }
  const TiledMatrix matrix{thresholds, kMatrixEdge, kMatrixEdge};
  for (int n = kMinLevelCount; n <= kMaxLevelCount; ++n) {
    const Counts counts{n, 2 + (n + 83) % 255, 2 + (n + 170) % 255};
    ASSERT_EQ(Render(GetParam(), picture, counts, matrix), PlainTiled(picture, counts, matrix, {}))
        << "counts " << counts.red << "," << counts.green << "," << counts.blue;
  }
  // Grey pixels keep their value as grey, so grey mode meets every pair too.
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) picture.SetPixel(x, y, GreyColour(x / 64 + 4 * (y / 4)));
  }
  for (int n = kMinLevelCount; n <= kMaxLevelCount; n += 7) {
    const Counts counts{n, 2 + (n + 83) % 255, 2 + (n + 170) % 255};
    const GreyOption grey{true, n % 2};
    ASSERT_EQ(Render(GetParam(), picture, counts, matrix, grey),
              PlainTiled(picture, counts, matrix, grey))
        << "grey, counts " << counts.red << "," << counts.green << "," << counts.blue;
  }
}

// With 256 levels every value comes back unchanged, so grey mode shows the
// grey value itself: checked for all 2^24 colours with both formulas.
TEST_P(TiledKernelTest, GreyOfEveryColourMatchesGreyLevel) {
  Surface picture(4096, 4096);
  auto pixels = picture.Pixels();
  for (std::size_t c = 0; c < pixels.size(); ++c) pixels[c] = static_cast<ColourWord>(c);
  const Matrix64 thresholds = RandomThresholds(3);
  for (int green_emphasis : {0, 1}) {
    const Surface out = Render(GetParam(), picture, {256, 256, 256}, {thresholds, 5, 3},
                               {true, green_emphasis}, kAutoThreads);
    const auto grey = out.Pixels();
    for (std::size_t c = 0; c < grey.size(); ++c) {
      ASSERT_EQ(grey[c], GreyColour(GreyLevel(static_cast<ColourWord>(c), green_emphasis)))
          << "colour " << c << " green emphasis " << green_emphasis;
    }
  }
}

TEST_P(TiledKernelTest, WholePicturesOfAwkwardSizesMatchThePlainForm) {
  struct Size {
    int width, height;
  };
  constexpr Size kSizes[] = {{1, 1}, {3, 7}, {15, 2}, {16, 1}, {17, 9}, {65, 3}, {401, 399}};
  constexpr int kMatrixSizes[] = {1, 2, 3, 5, 8, 17, 24, 63, 64};
  constexpr Counts kCounts[] = {{4, 4, 4}, {8, 8, 4}, {2, 3, 6}, {256, 86, 7}, {32, 2, 32}};
  const Matrix64 thresholds = RandomThresholds(11);
  int case_number = 0;
  for (const Size& size : kSizes) {
    const Surface picture = PictureOfSize(size.width, size.height);
    for (int m : kMatrixSizes) {
      for (const Counts& counts : kCounts) {
        const GreyOption grey{case_number % 3 == 0, case_number % 2};
        ++case_number;
        const TiledMatrix matrix{thresholds, m, m % 2 == 0 ? m : 65 - m};
        ASSERT_EQ(Render(GetParam(), picture, counts, matrix, grey),
                  PlainTiled(picture, counts, matrix, grey))
            << size.width << "x" << size.height << " matrix " << matrix.width << "x"
            << matrix.height << " counts " << counts.red << "," << counts.green << ","
            << counts.blue << (grey.enabled ? " grey" : " colour");
      }
    }
  }
}

TEST_P(TiledKernelTest, ThePhotographWithTheProgramsMatrices) {
  const Surface photo = Photograph();
  struct Case {
    int size;
    Matrix64 thresholds;
  };
  const Case kCases[] = {{2, RandomThresholds(1, 51, 204)},
                         {8, RandomThresholds(2, 3, 251)},
                         {64, RandomThresholds(5, 0, 254)},
                         {3, RandomThresholds(7, 5, 249)}};
  for (const Case& c : kCases) {
    const TiledMatrix matrix{c.thresholds, c.size, c.size};
    for (const GreyOption grey : {GreyOption{false, 0}, GreyOption{true, 0}, GreyOption{true, 1}}) {
      ASSERT_EQ(Render(GetParam(), photo, {4, 4, 4}, matrix, grey),
                PlainTiled(photo, {4, 4, 4}, matrix, grey))
          << "size " << c.size << (grey.enabled ? " grey" : " colour");
    }
  }
}

// Pixels written through the rows may carry bits 24-31; no method reads
// them, and the canvas keeps them clear.
TEST_P(TiledKernelTest, IgnoresTheTopByteOfTheSource) {
  Surface picture = PictureOfSize(37, 5);
  for (ColourWord& c : picture.Pixels()) c |= 0xA5000000u;
  const Matrix64 thresholds = RandomThresholds(4);
  for (const GreyOption grey : {GreyOption{false, 0}, GreyOption{true, 1}}) {
    EXPECT_EQ(Render(GetParam(), picture, {3, 4, 5}, {thresholds, 6, 6}, grey),
              PlainTiled(picture, {3, 4, 5}, {thresholds, 6, 6}, grey));
  }
}

TEST_P(TiledKernelTest, ThresholdsOutsideAByteAreDecidedExactly) {
  Matrix64 thresholds = RandomThresholds(9);
  thresholds[CellIndex(0, 0)] = -1;
  thresholds[CellIndex(1, 0)] = 256;
  thresholds[CellIndex(0, 1)] = -300;
  thresholds[CellIndex(2, 2)] = 100000;
  const Surface picture = PictureOfSize(41, 23);
  for (const Counts& counts : {Counts{6, 6, 6}, Counts{2, 86, 255}}) {
    EXPECT_EQ(Render(GetParam(), picture, counts, {thresholds, 3, 4}),
              PlainTiled(picture, counts, {thresholds, 3, 4}, {}));
  }
}

// Pictures from a megapixel up are split into bands across threads; any
// split, and the one the engine chooses, gives the single-threaded image.
TEST_P(TiledKernelTest, BandsOnThreadsGiveTheSameImage) {
  const Surface large = PictureOfSize(1500, 701);
  ASSERT_GT(detail::BandCount(large.pixel_count(), large.height(), kAutoThreads), 1);
  const Matrix64 thresholds = RandomThresholds(6);
  const TiledMatrix matrix{thresholds, 7, 7};
  const Surface plain = PlainTiled(large, {8, 8, 4}, matrix, {});
  EXPECT_EQ(Render(GetParam(), large, {8, 8, 4}, matrix, {}, kAutoThreads), plain);
  EXPECT_EQ(Render(GetParam(), large, {8, 8, 4}, matrix, {}, 1), plain);

  const Surface small = PictureOfSize(401, 9);
  for (int threads : {2, 3, 8, 9, 40}) {
    EXPECT_EQ(Render(GetParam(), small, {2, 5, 16}, matrix, {}, threads),
              PlainTiled(small, {2, 5, 16}, matrix, {}))
        << threads << " threads";
  }
}

TEST(RowBandsTest, BandsCoverEveryRowOnce) {
  for (int height = 1; height <= 40; ++height) {
    for (int bands = 1; bands <= 12; ++bands) {
      std::vector<std::atomic<int>> visits(static_cast<std::size_t>(height));
      detail::RenderInBands(height, bands, [&](int first, int end) {
        for (int y = first; y < end; ++y) visits[static_cast<std::size_t>(y)]++;
      });
      for (int y = 0; y < height; ++y) {
        ASSERT_EQ(visits[static_cast<std::size_t>(y)].load(), 1)
            << "height " << height << " bands " << bands << " row " << y;
      }
    }
  }
}

TEST(RowBandsTest, SmallPicturesStayOnOneThread) {
  EXPECT_EQ(detail::BandCount(400 * 400, 400, kAutoThreads), 1);
  EXPECT_EQ(detail::BandCount(detail::kThreadedPixels - 1, 1000, kAutoThreads), 1);
  EXPECT_EQ(detail::BandCount(8000 * 8000, 3, 16), 3);  // never more bands than rows
  EXPECT_EQ(detail::BandCount(10, 10, 4), 4);           // a given count is honoured
}

}  // namespace
}  // namespace tramelle
