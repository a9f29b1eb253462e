// Oklab and linear light, and palettes chosen from a picture.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "dither/palette_space.h"
#include "dither/score.h"
#include "matrix/oklab.h"
#include "matrix/palette_choice.h"
#include "surface/picture.h"

namespace tramelle {
namespace {

TEST(OklabTest, MatchesThePublishedValues) {
  // The sRGB primaries and white as Ottosson's article and CSS Color 4 give them.
  struct Case {
    LinearRgb linear;
    Oklab lab;
  };
  const Case kCases[] = {
      {{1, 1, 1}, {1.0f, 0.0f, 0.0f}},
      {{1, 0, 0}, {0.627955f, 0.224863f, 0.125846f}},
      {{0, 1, 0}, {0.866440f, -0.233888f, 0.179498f}},
      {{0, 0, 1}, {0.452014f, -0.032457f, -0.311528f}},
  };
  for (const Case& c : kCases) {
    // The expected values have six decimals, which the forward bound of 2e-5 allows for; the way
    // back starts from the rounded floats of lab and gets a wider 1e-4.
    const Oklab lab = OklabOf(c.linear);
    EXPECT_NEAR(lab.l, c.lab.l, 2e-5);
    EXPECT_NEAR(lab.a, c.lab.a, 2e-5);
    EXPECT_NEAR(lab.b, c.lab.b, 2e-5);
    const LinearRgb back = LinearOfOklab(lab);
    EXPECT_NEAR(back.r, c.linear.r, 1e-4);
    EXPECT_NEAR(back.g, c.linear.g, 1e-4);
    EXPECT_NEAR(back.b, c.linear.b, 1e-4);
  }
}

TEST(OklabTest, StoredValuesGoToLinearLightAndBack) {
  for (int v = 0; v < 256; ++v) {
    const double c = v / 255.0;
    // The sRGB curve is straight near black and a power above it: 10 / 255 is about 0.0392 and
    // takes the straight part, 11 / 255 is about 0.0431 and takes the power.
    const double lin = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    EXPECT_NEAR(LinearOf(v), lin, 1e-7) << v;
    EXPECT_EQ(StoredOf(LinearOf(v)), v);
    // Every colour of a grey ramp goes through Oklab and back to itself.
    const ColourWord grey = PackColour(v, v, (v * 7) % 256);
    // Blue is 7 * v modulo 256, so these colours are mostly tinted: v = 100 gives (100, 100, 188).
    // Since 7 is odd, blue still takes each of the 256 values once.
    EXPECT_EQ(ColourOfLinear(LinearOfOklab(OklabOfColour(grey))), grey) << v;
  }
  // Values outside 0..1 are clamped to the ends instead of wrapping round.
  EXPECT_EQ(StoredOf(-1.0f), 0);
  EXPECT_EQ(StoredOf(2.0f), 255);
}

TEST(DistinctColourPaletteTest, TakesColoursInReadingOrderOnce) {
  Surface picture(3, 2);
  const ColourWord pixels[] = {0x0000FF, 0x00FF00, 0x0000FF, 0x123456, 0x00FF00, 0x000000};
  for (int k = 0; k < 6; ++k) picture.SetPixel(k % 3, k / 3, pixels[k]);
  const StatusOr<Palette> palette = DistinctColourPalette(picture, "p.png");
  ASSERT_TRUE(palette.ok());
  ASSERT_EQ(palette->size(), 4);
  // Black is the darkest but comes last, because this palette keeps reading order; ChoosePalette
  // sorts by lightness instead.
  EXPECT_EQ(palette->written(0), 0x0000FFu);
  EXPECT_EQ(palette->written(1), 0x00FF00u);
  EXPECT_EQ(palette->written(2), 0x123456u);
  EXPECT_EQ(palette->written(3), 0x000000u);

  // 17 * 16 = 272 pixels, each with its own value, go past the limit of 256, and the refusal
  // starts with the name passed in.
  Surface many(17, 16);
  for (int k = 0; k < 17 * 16; ++k) many.SetPixel(k % 17, k / 17, static_cast<ColourWord>(k));
  const StatusOr<Palette> refused = DistinctColourPalette(many, "many.png");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.status().english(),
            "many.png: more than 256 distinct colours, too many for a palette");
}

TEST(ChoosePaletteTest, FindsTheColoursOfAPictureWithFew) {
  // Four colours in blocks, each with a little noise: four chosen colours
  // land within a few levels of the blocks' colours.
  const ColourWord centres[] = {PackColour(200, 30, 40), PackColour(20, 160, 60),
                                PackColour(40, 50, 190), PackColour(230, 220, 200)};
  Surface picture(64, 64);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      // Each centre fills one 32 x 32 quarter. The noise runs from -2 to 2, with green moved the
      // opposite way, and no channel leaves 0..255.
      const ColourWord c = centres[(x / 32) + 2 * (y / 32)];
      const int noise = ((x * 7 + y * 13) % 5) - 2;
      picture.SetPixel(x, y, PackColour(RedOf(c) + noise, GreenOf(c) - noise, BlueOf(c) + noise));
    }
  }
  const StatusOr<Palette> palette = ChoosePalette(picture, 4);
  ASSERT_TRUE(palette.ok());
  ASSERT_EQ(palette->size(), 4);
  // The centres lie much further apart than the tolerance of 2, so one entry cannot serve two of
  // them: all four entries are needed to pass.
  for (const ColourWord c : centres) {
    bool found = false;
    for (int k = 0; k < 4; ++k) {
      const ColourWord p = palette->written(k);
      found =
          found || (std::abs(RedOf(p) - RedOf(c)) <= 2 && std::abs(GreenOf(p) - GreenOf(c)) <= 2 &&
                    std::abs(BlueOf(p) - BlueOf(c)) <= 2);
    }
    EXPECT_TRUE(found) << HexText(c);
  }
  // Darkest first.
  for (int k = 1; k < 4; ++k) {
    // The comparison is strict and uses Oklab lightness, the order that written() must follow.
    EXPECT_LT(OklabOfColour(palette->written(k - 1)).l, OklabOfColour(palette->written(k)).l);
  }
  // Asked for more colours than there are, it gives the picture's own.
  Surface two(4, 4);
  two.Fill(0x102030);
  two.SetPixel(1, 1, 0xFFEEDD);
  // Sixteen is an upper limit here: with two distinct colours the palette has two entries, exact
  // and not averaged, still darkest first.
  const StatusOr<Palette> both = ChoosePalette(two, 16);
  ASSERT_TRUE(both.ok());
  ASSERT_EQ(both->size(), 2);
  EXPECT_EQ(both->written(0), 0x102030u);
  EXPECT_EQ(both->written(1), 0xFFEEDDu);
}

TEST(ChoosePaletteTest, MoreColoursScoreHigherOnThePhotograph) {
  Surface photo;
  LoadPicture(photo);
  double last = 0;
  for (const int count : {2, 8, 32}) {
    const StatusOr<Palette> palette = ChoosePalette(photo, count);
    ASSERT_TRUE(palette.ok());
    EXPECT_EQ(palette->size(), count);
    Surface mapped(photo.width(), photo.height());
    // Mapping to the nearest entry without dithering makes the score depend on the chosen colours
    // alone.
    RenderPaletteNearest(photo, mapped, PaletteSpace(*palette));
    const double psnr = ScoreCanvas(photo, mapped).psnr;
    // Each step up in colours must gain more than 2 dB over the one before; with last at 0, two
    // colours only have to pass 2 dB.
    EXPECT_GT(psnr, last + 2) << count;
    last = psnr;
  }
  // 1 and 257 sit just outside the accepted 2..256, and the message repeats the number asked for,
  // its sign included.
  for (const int bad : {1, 257, 0, -3}) {
    const StatusOr<Palette> refused = ChoosePalette(photo, bad);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.status().english(),
              "a palette from the picture has 2..256 colours, not " + std::to_string(bad));
  }
}

}  // namespace
}  // namespace tramelle
