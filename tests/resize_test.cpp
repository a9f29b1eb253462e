// Resizing in linear light against a plain form of the same filters, the
// brightness of fine detail, the fits and the nearest-neighbour scale.
#include "surface/resize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace tramelle {
namespace {

double ToLinear(int v) {
  // The sRGB curve: a straight line for the darkest values, up to v = 10 (10 / 255 = 0.039), and a
  // power from v = 11 on.
  const double c = v / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double FromLinear(double l) {
  // The cubic filters have negative weights, so a sum beside a sharp edge can fall below 0 or rise
  // above 1 and must be cut before the power is taken. The result is not rounded yet: 0.5 gives
  // 187.5.
  l = std::clamp(l, 0.0, 1.0);
  return 255 * (l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055);
}

// The Mitchell-Netravali family of cubics.
double Cubic(double x, double b, double c) {
  // The filter is the same on both sides. With B = 0 and C = 1/2 it is 1 at distance 0 and 0 at
  // distances 1 and 2, which is why a kept size copies pixels exactly. With B = C = 1/3 it is 8/9
  // at 0 and 1/18 at 1, which blurs a little.
  x = std::abs(x);
  if (x < 1)
    return ((12 - 9 * b - 6 * c) * x * x * x + (-18 + 12 * b + 6 * c) * x * x + (6 - 2 * b)) / 6;
  if (x < 2) {
    return ((-b - 6 * c) * x * x * x + (6 * b + 30 * c) * x * x + (-12 * b - 48 * c) * x +
            (8 * b + 24 * c)) /
           6;
  }
  return 0;
}

// The weights of the source pixels 0..in-1 for output pixel n of `out`:
// Mitchell (B = C = 1/3) widened by 1/scale when shrinking, Catmull-Rom
// (B = 0, C = 1/2) otherwise, edge pixels repeated, normalised.
std::vector<double> Weights(int n, int in, int out) {
  const double scale = static_cast<double>(out) / in;
  // Pixels are measured from their middles. Halving 4 pixels to 2 puts output pixel 0 at (0 + 0.5)
  // / 0.5 = 1, between source pixels 0 and 1.
  const double centre = (n + 0.5) / scale;
  const bool shrink = scale < 1;
  const double widen = shrink ? scale : 1;
  std::vector<double> weights(static_cast<std::size_t>(in), 0.0);
  double sum = 0;
  // The range reaches further than the filter, which is 0 from distance 2 on. The extra pixels add
  // nothing, and the margin makes up for the cast rounding towards zero.
  for (int i = static_cast<int>(centre - 3 / widen) - 1;
       i <= static_cast<int>(centre + 3 / widen) + 1; ++i) {
    const double x = (i + 0.5 - centre) * widen;
    const double w = shrink ? Cubic(x, 1.0 / 3, 1.0 / 3) : Cubic(x, 0, 0.5);
    // Positions outside the picture add their weight to the nearest edge pixel, which is the same
    // as repeating that pixel.
    weights[static_cast<std::size_t>(std::clamp(i, 0, in - 1))] += w;
    sum += w;
  }
  // The raw weights add up to about 1 / scale when shrinking, for example 2 when halving. Without
  // this division the picture would change in brightness.
  for (double& w : weights) w /= sum;
  return weights;
}

// Sums over the whole source for each output pixel, with the weight of the row times that of the
// column. This is slow, but it has no bands and no rounding between the two directions that could
// hide an error.
Surface ReferenceResize(const Surface& picture, int width, int height) {
  Surface out(width, height);
  for (int oy = 0; oy < height; ++oy) {
    const std::vector<double> wy = Weights(oy, picture.height(), height);
    for (int ox = 0; ox < width; ++ox) {
      const std::vector<double> wx = Weights(ox, picture.width(), width);
      double sums[3] = {0, 0, 0};
      for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
          const double w = wy[static_cast<std::size_t>(y)] * wx[static_cast<std::size_t>(x)];
          // Only saves time, since a weight of 0 adds nothing to the sums.
          if (w == 0) continue;
          const ColourWord c = picture.Pixel(x, y);
          sums[0] += w * ToLinear(RedOf(c));
          sums[1] += w * ToLinear(GreenOf(c));
          sums[2] += w * ToLinear(BlueOf(c));
        }
      }
      // The single rounding, after the return from linear light.
      out.SetPixel(ox, oy,
                   PackColour(static_cast<int>(std::lround(FromLinear(sums[0]))),
                              static_cast<int>(std::lround(FromLinear(sums[1]))),
                              static_cast<int>(std::lround(FromLinear(sums[2])))));
    }
  }
  return out;
}

Surface Noise(int width, int height, std::uint32_t seed) {
  Surface s(width, height);
  for (ColourWord& c : s.Pixels()) {
    // Unsigned arithmetic wraps round at 32 bits, so the same seed gives the same picture on every
    // machine.
    seed = seed * 1664525u + 1013904223u;
    // Leaves out the lowest 8 bits, which repeat after few steps in a generator of this kind, and
    // keeps the top byte of the word 0.
    c = (seed >> 8) & 0x00FFFFFFu;
  }
  return s;
}

// Does not compare sizes: b needs at least as many pixels as a, and the same width for the pairs
// to match.
int LargestChannelDifference(const Surface& a, const Surface& b) {
  int largest = 0;
  for (std::size_t i = 0; i < a.pixel_count(); ++i) {
    const ColourWord p = a.Pixels()[i];
    const ColourWord q = b.Pixels()[i];
    largest = std::max({largest, std::abs(RedOf(p) - RedOf(q)), std::abs(GreenOf(p) - GreenOf(q)),
                        std::abs(BlueOf(p) - BlueOf(q))});
  }
  return largest;
}

TEST(ResampleLinearTest, MatchesThePlainFormForEverySize) {
  struct Case {
    int in_width, in_height, width, height;
  };
  // Covers single pixels, single rows and columns, a kept size, and pictures that shrink one way
  // while they grow the other, such as 31x17 to 12x40.
  constexpr Case kCases[] = {
      {7, 5, 3, 2},
      {1, 1, 5, 3},
      {5, 3, 1, 1},
      {13, 1, 4, 1},
      {1, 13, 1, 5},
      {3, 4, 8, 9},
      {9, 9, 9, 9},
      {2, 9, 17, 4},
      {41, 29, 8, 5},
      {31, 17, 12, 40},
      {100, 3, 7, 3},
      {6, 6, 1, 6},
      {640, 2, 99, 1},
      // Several bands of rows each.
      {41, 300, 9, 70},
      {20, 50, 7, 130},
      {3, 97, 5, 33},
  };
  for (const Case& c : kCases) {
    const Surface source =
        Noise(c.in_width, c.in_height, static_cast<std::uint32_t>(c.width * 31 + c.height));
    const Surface resized = ResampleLinear(source, c.width, c.height);
    // The sizes must be right before the pixels are compared, because the comparison below relies
    // on them.
    ASSERT_EQ(resized.width(), c.width);
    ASSERT_EQ(resized.height(), c.height);
    EXPECT_LE(LargestChannelDifference(resized, ReferenceResize(source, c.width, c.height)), 1)
        << c.in_width << "x" << c.in_height << " -> " << c.width << "x" << c.height;
  }
}

// Resamplings of several bands: shrinking, enlarging, odd sizes, one row
// or column, and the shifts of a cover in both aspects.
std::vector<Resampling> BandedResamplings() {
  std::vector<Resampling> cases;
  for (const auto& [from, to] : {std::pair<PixelSize, PixelSize>{{37, 401}, {11, 97}},
                                 {{5, 40}, {13, 151}},
                                 {{9, 1000}, {3, 33}},
                                 {{17, 77}, {17, 77}},
                                 {{1, 300}, {1, 65}},
                                 {{40, 1}, {7, 64}},
                                 {{3, 640}, {2, 1}}}) {
    cases.push_back(StretchTo(from, to));
  }
  for (const auto& [from, to] : {std::pair<PixelSize, PixelSize>{{60, 500}, {30, 100}},
                                 {{500, 60}, {100, 70}},
                                 {{21, 33}, {50, 150}}}) {
    // A cover makes the picture larger than the box and cuts the rest. 60x500 into 30x100 needs
    // the scale 0.5, giving 30x250, so 150 rows are cut and the first one kept is row 75. The
    // other two cases cut columns.
    const ResizeRequest cover{.width = to.width, .height = to.height, .fit = Fit::kCover};
    cases.push_back(PlanResize(from, cover)->resampling);
  }
  return cases;
}

std::string Describe(const Resampling& r) {
  return std::to_string(r.from.width) + "x" + std::to_string(r.from.height) + " -> " +
         std::to_string(r.to.width) + "x" + std::to_string(r.to.height) + " shifted " +
         std::to_string(r.y_shift);
}

TEST(ResampleBandTest, EachBandsSpanHoldsEverySourceRowItsFilterWeighs) {
  for (const Resampling& r : BandedResamplings()) {
    RowSpan before;
    for (int band = 0; band < ResampleBandCount(r); ++band) {
      const RowSpan span = SourceRowsOfBand(r, band);
      // Neither end of the span may move back from one band to the next, so a reader going down
      // the picture can drop the rows it has passed.
      ASSERT_LE(before.first, span.first) << Describe(r);
      ASSERT_LE(before.end, span.end) << Describe(r);
      before = span;
      const RowSpan rows = OutputRowsOfBand(r, band);
      for (int y = rows.first; y < rows.end; ++y) {
        // The filter's reach about the row's centre, widened when shrinking,
        // with the rows beyond the picture repeated from its edges.
        const double centre = (y + 0.5 + r.y_shift) / r.y_scale;
        // The cubics end at distance 2. For 401 rows made into 97 the scale is 0.242 and the reach
        // 8.3 source rows: row 0 has its centre at 2.07 and needs rows 0 to 11 after clamping.
        const double reach = 2 / std::min(r.y_scale, 1.0);
        const int first =
            std::clamp(static_cast<int>(std::floor(centre - reach)), 0, r.from.height - 1);
        const int last =
            std::clamp(static_cast<int>(std::ceil(centre + reach)), 0, r.from.height - 1);
        ASSERT_LE(span.first, first) << Describe(r) << " row " << y;
        // The end of a span is one past its last row, hence the strict comparison.
        ASSERT_LT(last, span.end) << Describe(r) << " row " << y;
      }
    }
    // The last band has to end at the last output row, or the bottom of the picture would never be
    // made.
    EXPECT_EQ(OutputRowsOfBand(r, ResampleBandCount(r) - 1).end, r.to.height) << Describe(r);
  }
}

// A band made from a copy of its span alone, as a run that never holds the
// picture makes it, is the band of the whole resampling, byte for byte.
TEST(ResampleBandTest, BandsFromTheirSpansAloneMakeTheWholeResampling) {
  for (const Resampling& r : BandedResamplings()) {
    const Surface picture = Noise(r.from.width, r.from.height, 7);
    const Surface whole = Resample(picture, r);
    ASSERT_EQ(whole.width(), r.to.width);
    ASSERT_EQ(whole.height(), r.to.height);
    // One scratch serves all bands of a resampling, so whatever an earlier band leaves in it must
    // not change a later one.
    ResampleScratch scratch;
    for (int band = 0; band < ResampleBandCount(r); ++band) {
      const RowSpan span = SourceRowsOfBand(r, band);
      const auto width = static_cast<std::size_t>(r.from.width);
      // Copies the rows of the span and no others, so row 0 of this buffer is row span.first of
      // the picture.
      const std::vector<ColourWord> rows(
          picture.Pixels().begin() + static_cast<std::ptrdiff_t>(span.first * width),
          picture.Pixels().begin() + static_cast<std::ptrdiff_t>(span.end * width));
      const RowSpan made = OutputRowsOfBand(r, band);
      std::vector<ColourWord> out(static_cast<std::size_t>(made.count() * r.to.width));
      ResampleBand(r, band, rows, out, scratch);
      for (int y = made.first; y < made.end; ++y) {
        const auto row = whole.Row(y);
        // The band's buffer starts at its own first row, so y is counted from made.first.
        ASSERT_TRUE(std::equal(row.begin(), row.end(), out.begin() + (y - made.first) * r.to.width))
            << Describe(r) << " row " << y;
      }
    }
  }
}

TEST(ResampleLinearTest, ASizeKeptKeepsEveryPixel) {
  const Surface source = Noise(23, 11, 5);
  // At scale 1 the sharper cubic is used, whose weights are 1 for the pixel itself and 0 for its
  // neighbours, so the copy must be exact and not just close.
  EXPECT_EQ(ResampleLinear(source, 23, 11), source);
  // One axis kept while the other shrinks: the kept one is not blurred.
  const Surface columns = ResampleLinear(source, 23, 4);
  const Surface reference = ReferenceResize(source, 23, 4);
  EXPECT_LE(LargestChannelDifference(columns, reference), 1);
}

TEST(ResampleLinearTest, OnePixelLinesHalvedKeepTheirBrightness) {
  Surface lines(32, 32);
  for (int y = 0; y < 32; ++y) {
    // Even rows are black and odd rows white, the finest detail a picture can hold.
    for (int x = 0; x < 32; ++x) lines.SetPixel(x, y, y % 2 == 0 ? 0x000000u : 0xFFFFFFu);
  }
  for (const auto& [width, height] : {std::pair{32, 16}, std::pair{16, 16}}) {
    const Surface half = ResampleLinear(lines, width, height);
    // Away from the top and bottom edges, where the repeated edge line
    // weighs more.
    for (int y = 2; y < height - 2; ++y) {
      for (int x = 0; x < width; ++x) {
        const ColourWord c = half.Pixel(x, y);
        // Black and white weigh the same, so the linear value is 0.5, which is 187.5 as a byte.
        // Averaging the bytes themselves would give about 128 and a darker picture.
        ASSERT_NEAR(RedOf(c), 188, 1) << x << "," << y;
        ASSERT_EQ(c, PackColour(RedOf(c), RedOf(c), RedOf(c)));
      }
    }
  }
}

TEST(ResampleLinearTest, AFlatColourStaysExact) {
  for (const ColourWord colour : {0x000000u, 0xFFFFFFu, 0x10C080u, 0x7F7F7Fu, 0x0102FEu}) {
    Surface flat(37, 21);
    flat.Fill(colour);
    // One size shrinks, one enlarges and one takes everything into a single pixel. In each the
    // weights must add up to 1 closely enough that no channel is off by even one step.
    for (const auto& [w, h] : {std::pair{5, 3}, std::pair{80, 50}, std::pair{1, 1}}) {
      const Surface resized = ResampleLinear(flat, w, h);
      for (const ColourWord c : resized.Pixels()) ASSERT_EQ(c, colour) << std::hex << colour;
    }
  }
}

TEST(ResizeBoxTest, AMissingSideFollowsTheAspectRatio) {
  struct Case {
    PixelSize from;
    int width, height;
    PixelSize box;
  };
  // A side of 0 is missing and follows from the other: 800 wide gives 800 * 3000 / 4000 = 600.
  // Halves go up, as 1.5 becomes 2 for 3x2 at height 1, and a side never falls below 1, as for
  // 1x1000 at height 3.
  constexpr Case kCases[] = {
      {{4000, 3000}, 800, 0, {800, 600}},
      {{4000, 3000}, 0, 480, {640, 480}},
      {{4000, 3000}, 800, 480, {800, 480}},
      {{1, 1000}, 0, 3, {1, 3}},
      {{3, 2}, 0, 1, {2, 1}},
      {{1000, 1}, 7, 0, {7, 1}},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(ResizeBox(c.from, {.width = c.width, .height = c.height}), c.box)
        << c.from.width << "x" << c.from.height << " to " << c.width << "x" << c.height;
  }
}

// A picture whose left, middle and right thirds are red, green and blue.
Surface Thirds(int third, int height) {
  Surface s(3 * third, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < 3 * third; ++x) {
      // Red is the low byte of a colour word and blue the high one of the three.
      s.SetPixel(x, y, x < third ? 0x0000FFu : x < 2 * third ? 0x00FF00u : 0xFF0000u);
    }
  }
  return s;
}

TEST(ResizeTest, CoverCutsEvenlyAndContainPadsWithTheBackground) {
  const Surface thirds = Thirds(10, 10);
  const StatusOr<Surface> cover = Resize(thirds, {.width = 10, .height = 10, .fit = Fit::kCover});
  ASSERT_TRUE(cover.ok()) << cover.status().english();
  // The 30x10 picture already has the height of the box, so the scale is 1 and 10 columns go from
  // each side. Only the green third is left, with no blur from its neighbours.
  for (const ColourWord c : cover->Pixels()) ASSERT_EQ(c, 0x00FF00u);

  const StatusOr<Surface> contain =
      Resize(thirds, {.width = 15, .height = 9, .fit = Fit::kContain, .background = 0x123456u});
  ASSERT_TRUE(contain.ok());
  ASSERT_EQ(contain->width(), 15);
  // 30x10 in 15x9: 15x5 at rows 2..6, background above and below.
  for (int y = 0; y < 9; ++y) {
    const bool inside = y >= 2 && y < 7;
    // Columns 0 and 7 lie far enough from the borders between thirds to be pure: at scale 0.5 the
    // filter reaches 4 source columns, and column 7 is centred at 15, in the middle of the green.
    EXPECT_EQ(contain->Pixel(0, y), inside ? 0x0000FFu : 0x123456u) << y;
    EXPECT_EQ(contain->Pixel(7, y), inside ? 0x00FF00u : 0x123456u) << y;
  }

  const StatusOr<Surface> stretch =
      Resize(thirds, {.width = 6, .height = 30, .fit = Fit::kStretch});
  ASSERT_TRUE(stretch.ok());
  EXPECT_EQ(*stretch, ResampleLinear(thirds, 6, 30));
}

TEST(ResizeTest, RefusesAMissingOrTooLargeSize) {
  const Surface s(4, 4);
  EXPECT_EQ(Resize(s, {}).status().english(), "a size needs a width or a height");
  EXPECT_EQ(Resize(s, {.width = 20000, .height = 2}).status().english(),
            "a picture of 20000x2 is larger than the limit of 16384 pixels a side and 70000000 "
            "pixels");
  // Each side is within the limit here, but together they make 100000000 pixels.
  EXPECT_FALSE(Resize(s, {.width = 10000, .height = 10000}).ok());
  // The missing height follows the square source and becomes 20000 too.
  EXPECT_FALSE(Resize(s, {.width = 20000}).ok());
}

TEST(ScaleNearestTest, RepeatsEveryPixelAsABlock) {
  const Surface source = Noise(3, 2, 9);
  for (const int factor : {1, 2, 5}) {
    const StatusOr<Surface> scaled = ScaleNearest(source, factor);
    ASSERT_TRUE(scaled.ok());
    ASSERT_EQ(scaled->width(), 3 * factor);
    ASSERT_EQ(scaled->height(), 2 * factor);
    for (int y = 0; y < 2 * factor; ++y) {
      for (int x = 0; x < 3 * factor; ++x) {
        // Whole division maps each block back to its pixel: with factor 5, columns 5 to 9 all show
        // source column 1.
        ASSERT_EQ(scaled->Pixel(x, y), source.Pixel(x / factor, y / factor)) << factor;
      }
    }
  }
  EXPECT_EQ(ScaleNearest(source, 0).status().english(),
            "a scale needs a whole factor of 1 or more, not 0");
  // 9000 * 2 = 18000 is over the limit for a side.
  EXPECT_FALSE(ScaleNearest(Surface(9000, 1), 2).ok());
  // A scaled side of 2^30 still fits an int, but the number of pixels, 2^60, does not, so the size
  // must be refused without that product overflowing.
  EXPECT_FALSE(ScaleNearest(Surface(1, 1), 1 << 30).ok());
}

}  // namespace
}  // namespace tramelle
