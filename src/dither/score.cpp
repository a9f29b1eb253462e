/*
 * Scores a canvas against its source in two sums that share one blur routine. ScoreCanvas cuts the
 * picture into chunks of rows, and for each chunk BlurredSquares and SsimSum run BlurRows with a
 * callback that fills the input planes and another that consumes each blurred row. Every chunk
 * allocates its own buffers and stores its two sums in slots of its own, so bands share nothing
 * they write. The slots are added up after the bands have finished, then divided by the pixel
 * count.
 */
#include "dither/score.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <vector>

#include "surface/row_bands.h"

namespace tramelle {
namespace {

constexpr int kRadius = 5;
constexpr int kTaps = 2 * kRadius + 1;
constexpr double kSigma = 1.5;

// The weights are divided by their own sum, so a flat area keeps its value through the blur
// instead of darkening. The sum is kept in double and each tap is rounded to float once, at the
// end.
std::array<float, kTaps> GaussianTaps() {
  std::array<float, kTaps> taps{};
  double sum = 0;
  for (int k = -kRadius; k <= kRadius; ++k) sum += std::exp(-(k * k) / (2 * kSigma * kSigma));
  for (int k = -kRadius; k <= kRadius; ++k) {
    taps[static_cast<std::size_t>(k + kRadius)] =
        static_cast<float>(std::exp(-(k * k) / (2 * kSigma * kSigma)) / sum);
  }
  return taps;
}

// The sRGB transfer function: stored value 0..255 to linear light 0..1.
std::array<float, 256> LinearLight() {
  std::array<float, 256> table{};
  for (int v = 0; v < 256; ++v) {
    const double c = v / 255.0;
    // The two pieces meet near stored value 10: 10 / 255 = 0.0392 takes the straight piece and
    // gives about 0.0030, while 11 / 255 = 0.0431 takes the power curve.
    table[static_cast<std::size_t>(v)] =
        static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
  }
  return table;
}

// A Gaussian blur of N planes, worked a row at a time: make_row(y, planes)
// writes the N planes' values of row y (each `width` floats); use_row(y,
// planes) gets the blurred row y, for y from `first` to before `end`. Row y
// reads rows y - 5..y + 5, the edge rows standing in for those beyond, and
// likewise across.
template <int N, typename MakeRow, typename UseRow>
void BlurRows(int width, int height, int first, int end, const MakeRow& make_row,
              const UseRow& use_row) {
  static const std::array<float, kTaps> taps = GaussianTaps();
  const auto w = static_cast<std::size_t>(width);
  const std::size_t padded = w + 2 * kRadius;
  std::vector<float> raw(N * padded);
  std::vector<float> across(static_cast<std::size_t>(kTaps) * N * w);  // ring of rows
  std::vector<float> blurred(N * w);
  // Rows kTaps apart share a slot: row 25 lands in slot 3 and overwrites row 14. When row 20 is
  // blurred the ring therefore holds exactly rows 15..25, all it reads.
  const auto ring_row = [&](int row, int plane) {
    return across.data() + (static_cast<std::size_t>(row % kTaps) * N + plane) * w;
  };
  const auto blur_across = [&](int row) {
    std::array<float*, N> planes;
    // The pointers handed to make_row skip the left margin, so it writes at 0..width - 1 and
    // leaves kRadius floats free on either side.
    for (int p = 0; p < N; ++p) planes[p] = raw.data() + p * padded + kRadius;
    make_row(row, planes);
    for (int p = 0; p < N; ++p) {
      float* line = raw.data() + p * padded;
      // Both margins copy the nearest edge pixel, so the loop below needs no bounds checks. This
      // requires a width of at least 1.
      std::fill(line, line + kRadius, line[kRadius]);
      std::fill(line + kRadius + w, line + padded, line[kRadius + w - 1]);
      float* out = ring_row(row, p);
      for (std::size_t x = 0; x < w; ++x) {
        float sum = 0;
        // line starts kRadius before pixel 0, so x + k with k = 0..10 covers pixels x - 5 to x +
        // 5.
        for (int k = 0; k < kTaps; ++k) sum += taps[static_cast<std::size_t>(k)] * line[x + k];
        out[x] = sum;
      }
    }
  };
  // Primes the ring with all but the last row that `first` needs; the main loop adds one row per
  // step. For first = 128 this blurs rows 123..132, and the loop starts by adding 133. A chunk
  // thus reads rows of its neighbours but depends on none of their results.
  for (int row = std::max(0, first - kRadius); row < std::min(first + kRadius, height); ++row) {
    blur_across(row);
  }
  for (int y = first; y < end; ++y) {
    if (y + kRadius < height) blur_across(y + kRadius);
    std::array<const float*, N> planes;
    for (int p = 0; p < N; ++p) {
      float* out = blurred.data() + p * w;
      std::fill(out, out + w, 0.0f);
      for (int k = -kRadius; k <= kRadius; ++k) {
        // Clamping repeats the edge rows: for y = 0, the offsets -5..0 all read row 0. A clamped
        // row is always still in the ring.
        const float* in = ring_row(std::clamp(y + k, 0, height - 1), p);
        const float tap = taps[static_cast<std::size_t>(k + kRadius)];
        for (std::size_t x = 0; x < w; ++x) out[x] += tap * in[x];
      }
      planes[p] = out;
    }
    use_row(y, planes);
  }
}

// The sum of squared differences of the blurred linear channels over rows
// first..end - 1.
double BlurredSquares(const Surface& source, const Surface& canvas, int first, int end) {
  static const std::array<float, 256> linear = LinearLight();
  const auto w = static_cast<std::size_t>(source.width());
  double squares = 0;
  BlurRows<6>(
      source.width(), source.height(), first, end,
      [&](int y, const std::array<float*, 6>& planes) {
        const auto a = source.Row(y);
        const auto b = canvas.Row(y);
        for (std::size_t x = 0; x < w; ++x) {
          for (int c = 0; c < 3; ++c) {
            // Planes 0..2 hold the source's channels and 3..5 the canvas's in the same order, so
            // use_row pairs plane c with 3 + c.
            planes[c][x] = linear[(a[x] >> (8 * c)) & 0xFFu];
            planes[3 + c][x] = linear[(b[x] >> (8 * c)) & 0xFFu];
          }
        }
      },
      [&](int, const std::array<const float*, 6>& planes) {
        for (int c = 0; c < 3; ++c) {
          for (std::size_t x = 0; x < w; ++x) {
            const double d = static_cast<double>(planes[c][x]) - planes[3 + c][x];
            squares += d * d;
          }
        }
      });
  return squares;
}

float Luma(ColourWord c) {
  return 0.299f * static_cast<float>(RedOf(c)) + 0.587f * static_cast<float>(GreenOf(c)) +
         0.114f * static_cast<float>(BlueOf(c));
}

// The sum of the SSIM map over rows first..end - 1.
double SsimSum(const Surface& source, const Surface& canvas, int first, int end) {
  constexpr double kC1 = (0.01 * 255) * (0.01 * 255);
  constexpr double kC2 = (0.03 * 255) * (0.03 * 255);
  const auto w = static_cast<std::size_t>(source.width());
  double total = 0;
  // Planes: x, y, x^2, y^2, x*y.
  BlurRows<5>(
      source.width(), source.height(), first, end,
      [&](int y, const std::array<float*, 5>& planes) {
        const auto a = source.Row(y);
        const auto b = canvas.Row(y);
        for (std::size_t x = 0; x < w; ++x) {
          const float p = Luma(a[x]);
          const float q = Luma(b[x]);
          planes[0][x] = p;
          planes[1][x] = q;
          planes[2][x] = p * p;
          planes[3][x] = q * q;
          planes[4][x] = p * q;
        }
      },
      [&](int, const std::array<const float*, 5>& planes) {
        for (std::size_t x = 0; x < w; ++x) {
          const double mx = planes[0][x];
          const double my = planes[1][x];
          // Variances and covariance come from blurred products less the product of the means.
          // Float rounding can leave a variance slightly below zero in flat areas; kC2, about
          // 58.5, keeps the divisor positive there.
          const double vx = planes[2][x] - mx * mx;
          const double vy = planes[3][x] - my * my;
          const double cxy = planes[4][x] - mx * my;
          // With no local variation the second factors cancel and only the means count: flat areas
          // of 100 and 110 give 22006.5 / 22106.5, about 0.995.
          total += ((2 * mx * my + kC1) * (2 * cxy + kC2)) /
                   ((mx * mx + my * my + kC1) * (vx + vy + kC2));
        }
      });
  return total;
}

// Rows are scored in chunks of this many, each on its own, and the chunks'
// sums added in order: the score does not depend on how many threads there are.
constexpr int kChunkRows = 128;

}  // namespace

Score ScoreCanvas(const Surface& source, const Surface& canvas) {
  assert(source.SameSize(canvas));
  // An empty picture scores like two equal ones. Returning here also avoids dividing by zero
  // pixels and blurring rows that have no edge pixel.
  if (source.pixel_count() == 0) return {std::numeric_limits<double>::infinity(), 1.0};
  const int height = source.height();
  // Rounds up so that a short last chunk counts: 300 rows make 3 chunks, the last holding rows
  // 256..299.
  const int chunks = (height + kChunkRows - 1) / kChunkRows;
  std::vector<double> squares(static_cast<std::size_t>(chunks));
  std::vector<double> ssim(static_cast<std::size_t>(chunks));
  const int bands = detail::BandCount(source.pixel_count(), chunks, kAutoThreads);
  detail::RenderInBands(chunks, bands, [&](int first_chunk, int end_chunk) {
    for (int chunk = first_chunk; chunk < end_chunk; ++chunk) {
      const int first = chunk * kChunkRows;
      const int end = std::min(height, first + kChunkRows);
      squares[static_cast<std::size_t>(chunk)] = BlurredSquares(source, canvas, first, end);
      ssim[static_cast<std::size_t>(chunk)] = SsimSum(source, canvas, first, end);
    }
  });
  double square_sum = 0;
  double ssim_sum = 0;
  for (int chunk = 0; chunk < chunks; ++chunk) {
    square_sum += squares[static_cast<std::size_t>(chunk)];
    ssim_sum += ssim[static_cast<std::size_t>(chunk)];
  }
  const auto pixels = static_cast<double>(source.pixel_count());
  const double mse = square_sum / (3.0 * pixels);
  // The peak value is 1 in linear light, so an MSE of 0.001 gives 30 dB. Zero is handled apart to
  // avoid the division.
  const double psnr =
      mse == 0 ? std::numeric_limits<double>::infinity() : 10.0 * std::log10(1.0 / mse);
  return {psnr, ssim_sum / pixels};
}

std::string ScoreText(const Score& score) {
  char text[64];
  // Infinity is spelled out because printf may write it as either "inf" or "infinity", depending
  // on the C library.
  if (std::isinf(score.psnr)) {
    std::snprintf(text, sizeof text, "psnr=inf ssim=%.4f", score.ssim);
  } else {
    std::snprintf(text, sizeof text, "psnr=%.2f ssim=%.4f", score.psnr, score.ssim);
  }
  return text;
}

}  // namespace tramelle
