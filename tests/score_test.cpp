#include "dither/score.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "engine_reference.h"

namespace tramelle {
namespace {

using testing::FlatPicture;

Surface Checkerboard(int edge, int dark, int light) {
  Surface picture(edge, edge);
  for (int y = 0; y < edge; ++y) {
    for (int x = 0; x < edge; ++x) {
      const int v = (x + y) % 2 == 0 ? dark : light;
      picture.SetPixel(x, y, PackColour(v, v, v));
    }
  }
  return picture;
}

TEST(ScoreTest, EqualPicturesScoreInfinityAndOne) {
  const Surface noise = testing::NoisePicture(37, 23);
  const Score score = ScoreCanvas(noise, noise);
  EXPECT_TRUE(std::isinf(score.psnr) && score.psnr > 0) << score.psnr;
  EXPECT_EQ(score.ssim, 1.0);
  EXPECT_EQ(ScoreText(score), "psnr=inf ssim=1.0000");
}

// Flat pictures stay flat under the blur. PSNR: sRGB 128 is 0.2158605 in linear light, so
// 0 against 128 is -20 log10(0.2158605) = 13.3165 dB, and black against white 0 dB.
// SSIM without variance is (2 mx my + C1) / (mx^2 + my^2 + C1): 100 against 150 gives
// 30006.5025 / 32506.5025 = 0.923092.
TEST(ScoreTest, FlatPicturesScoreTheirLinearDifference) {
  const Score dark = ScoreCanvas(FlatPicture(20, 12, 0), FlatPicture(20, 12, 128));
  EXPECT_NEAR(dark.psnr, 13.3165, 1e-3);
  EXPECT_NEAR(ScoreCanvas(FlatPicture(9, 9, 0), FlatPicture(9, 9, 255)).psnr, 0.0, 1e-6);
  EXPECT_NEAR(ScoreCanvas(FlatPicture(9, 9, 100), FlatPicture(9, 9, 150)).ssim, 0.923092, 1e-4);
  EXPECT_EQ(ScoreText(dark).substr(0, 11), "psnr=13.32 ");
}

// Seen from afar a checkerboard of black and white is half the light: sRGB 188 (0.503 in
// linear light), not 128 (0.216). The blur is what makes it so: without it the two would
// differ by about 3 dB, not tens.
TEST(ScoreTest, APatternScoresAsTheLightItGivesFromAfar) {
  const Surface pattern = Checkerboard(64, 0, 255);
  const double half_light = ScoreCanvas(FlatPicture(64, 64, 188), pattern).psnr;
  const double half_value = ScoreCanvas(FlatPicture(64, 64, 128), pattern).psnr;
  EXPECT_GT(half_light, 35.0);
  EXPECT_LT(half_value, 12.0);
}

// SSIM sees structure: noise added to a smooth ramp lowers it, the more the stronger.
TEST(ScoreTest, SsimFallsWithNoise) {
  Surface picture(48, 48);
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 48; ++x)
      picture.SetPixel(x, y, PackColour(40 + 3 * x, 40 + 3 * x, 40 + 3 * x));
  }
  const Surface noise = testing::NoisePicture(48, 48, 5);
  double previous = 1.0;
  for (int strength : {8, 32, 96}) {
    Surface noisy = picture;
    for (std::size_t i = 0; i < noisy.pixel_count(); ++i) {
      const int grey = RedOf(noisy.Pixels()[i]);
      const int n = static_cast<int>(noise.Pixels()[i] & 0xFF) * strength / 255 - strength / 2;
      const int v = std::clamp(grey + n, 0, 255);
      noisy.Pixels()[i] = PackColour(v, v, v);
    }
    const double ssim = ScoreCanvas(picture, noisy).ssim;
    EXPECT_LT(ssim, previous) << "noise of " << strength;
    previous = ssim;
  }
  EXPECT_LT(previous, 0.8);
}

// The score written out plainly in doubles, whole planes at a time.
Score PlainScore(const Surface& a, const Surface& b) {
  const int w = a.width();
  const int h = a.height();
  double taps[11];
  double total = 0;
  for (int k = -5; k <= 5; ++k) total += taps[k + 5] = std::exp(-k * k / (2 * 1.5 * 1.5));
  for (double& t : taps) t /= total;
  using Plane = std::vector<double>;
  const auto blur = [&](const Plane& in) {
    Plane across(in.size()), out(in.size());
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        double sum = 0;
        for (int k = -5; k <= 5; ++k) sum += taps[k + 5] * in[y * w + std::clamp(x + k, 0, w - 1)];
        across[y * w + x] = sum;
      }
    }
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        double sum = 0;
        for (int k = -5; k <= 5; ++k)
          sum += taps[k + 5] * across[std::clamp(y + k, 0, h - 1) * w + x];
        out[y * w + x] = sum;
      }
    }
    return out;
  };
  const auto linear = [](int v) {
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  const auto luma = [](ColourWord c) {
    return 0.299 * RedOf(c) + 0.587 * GreenOf(c) + 0.114 * BlueOf(c);
  };
  const std::size_t n = a.pixel_count();
  double squares = 0;
  for (int c = 0; c < 3; ++c) {
    Plane pa(n), pb(n);
    for (std::size_t i = 0; i < n; ++i) {
      pa[i] = linear(static_cast<int>((a.Pixels()[i] >> (8 * c)) & 0xFF));
      pb[i] = linear(static_cast<int>((b.Pixels()[i] >> (8 * c)) & 0xFF));
    }
    const Plane ba = blur(pa), bb = blur(pb);
    for (std::size_t i = 0; i < n; ++i) squares += (ba[i] - bb[i]) * (ba[i] - bb[i]);
  }
  Plane x(n), y(n), xx(n), yy(n), xy(n);
  for (std::size_t i = 0; i < n; ++i) {
    x[i] = luma(a.Pixels()[i]);
    y[i] = luma(b.Pixels()[i]);
    xx[i] = x[i] * x[i];
    yy[i] = y[i] * y[i];
    xy[i] = x[i] * y[i];
  }
  const Plane mx = blur(x), my = blur(y), mxx = blur(xx), myy = blur(yy), mxy = blur(xy);
  const double c1 = 2.55 * 2.55, c2 = 7.65 * 7.65;
  double ssim = 0;
  for (std::size_t i = 0; i < n; ++i) {
    ssim += ((2 * mx[i] * my[i] + c1) * (2 * (mxy[i] - mx[i] * my[i]) + c2)) /
            ((mx[i] * mx[i] + my[i] * my[i] + c1) *
             (mxx[i] - mx[i] * mx[i] + myy[i] - my[i] * my[i] + c2));
  }
  return {10 * std::log10(3.0 * static_cast<double>(n) / squares), ssim / static_cast<double>(n)};
}

// Pictures taller than the 128 rows the score works in at a time, and narrower than the
// blur, against the plain form.
TEST(ScoreTest, MatchesThePlainForm) {
  for (const auto& [w, h] : {std::pair{37, 300}, std::pair{3, 130}, std::pair{64, 20}}) {
    const Surface a = testing::NoisePicture(w, h, 11);
    Surface b = a;
    for (std::size_t i = 0; i < b.pixel_count(); i += 3) b.Pixels()[i] ^= 0x00C0A080u;
    const Score fast = ScoreCanvas(a, b);
    const Score plain = PlainScore(a, b);
    EXPECT_NEAR(fast.psnr, plain.psnr, 1e-4) << w << "x" << h;
    EXPECT_NEAR(fast.ssim, plain.ssim, 1e-5) << w << "x" << h;
  }
}

TEST(ScoreTest, WorksOnPicturesNarrowerThanTheBlur) {
  const Score score = ScoreCanvas(FlatPicture(1, 3, 0), FlatPicture(1, 3, 255));
  EXPECT_NEAR(score.psnr, 0.0, 1e-6);
}

}  // namespace
}  // namespace tramelle
