/*
 * Tests the pixel layer: grey conversion, colour packing, bitmap decoding and the built-in
 * picture. Decoding is tried on a tiny bitmap built in memory, which single-byte edits then turn
 * into inputs that must be refused. Stored rows run from the bottom up with blue first, so the
 * expected pixels are reversed in both respects against the raw bytes.
 */
#include "surface/surface.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "surface/grey.h"
#include "surface/picture.h"

namespace tramelle {
namespace {

TEST(GreyLevelTest, BothFormulas) {
  struct Case {
    int r, g, b, equal, green;
  };
  // The fourth number is (r + g + b) / 3 and the fifth fits (6r + 8g + b) / 15, both cut to whole
  // numbers. For 100, 150, 200 these are 450 / 3 = 150 and 2000 / 15 = 133.
  constexpr Case kCases[] = {
      {255, 255, 255, 255, 255}, {0, 0, 0, 0, 0},     {255, 0, 0, 85, 102},
      {0, 255, 0, 85, 136},      {0, 0, 255, 85, 17}, {100, 150, 200, 150, 133},
      {1, 1, 0, 0, 0},           {0, 1, 0, 0, 0},     {1, 1, 1, 1, 1},
  };
  for (const Case& c : kCases) {
    const ColourWord colour = PackColour(c.r, c.g, c.b);
    EXPECT_EQ(GreyLevel(colour, 0), c.equal) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(GreyLevel(colour, 1), c.green) << c.r << "," << c.g << "," << c.b;
  }
}

TEST(GreyLevelTest, GreyPixelsAreFixedPoints) {
  for (int v = 0; v < 256; ++v) {
    EXPECT_EQ(GreyLevel(GreyColour(v), 0), v);
    EXPECT_EQ(GreyLevel(GreyColour(v), 1), v);
  }
}

TEST(SurfaceTest, PackingKeepsLowBitsOnly) {
  // Red sits in the lowest byte and blue in the third. 256 wraps to 0, 288 to 32 (0x20) and 381 to
  // 125 (0x7D).
  EXPECT_EQ(PackColour(256, 288, 381), 0x007D2000u);
  Surface s(2, 1);
  s.SetPixel(1, 0, 0xFF123456u);
  EXPECT_EQ(s.Pixel(1, 0), 0x00123456u);
  EXPECT_EQ(s.Pixel(0, 0), kWhite);
}

// A 2x2 bitmap with a padded row, stored bottom-up: bytes are blue, green, red.
std::vector<std::uint8_t> TinyDib(std::int32_t height_sign) {
  // A 40-byte header and two rows: 2 pixels take 6 bytes, padded to 8 because rows are multiples
  // of 4.
  std::vector<std::uint8_t> dib(40 + 2 * 8, 0);
  auto put32 = [&](std::size_t at, std::int32_t v) {
    for (int k = 0; k < 4; ++k)
      dib[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v >> (8 * k));
  };
  put32(0, 40);
  put32(4, 2);
  // A negative height marks rows stored from the top down.
  put32(8, 2 * height_sign);
  dib[12] = 1;
  dib[14] = 24;
  const std::uint8_t rows[2][8] = {{1, 2, 3, 4, 5, 6, 0, 0}, {7, 8, 9, 10, 11, 12, 0, 0}};
  for (int r = 0; r < 2; ++r) {
    for (int k = 0; k < 8; ++k) dib[40 + static_cast<std::size_t>(r * 8 + k)] = rows[r][k];
  }
  return dib;
}

TEST(PictureTest, DecodesBottomUpBlueGreenRedRows) {
  const auto picture = DecodeDib(TinyDib(1));
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->Pixel(0, 1), PackColour(3, 2, 1));  // first stored row is the bottom one
  EXPECT_EQ(picture->Pixel(1, 1), PackColour(6, 5, 4));
  EXPECT_EQ(picture->Pixel(0, 0), PackColour(9, 8, 7));
  EXPECT_EQ(picture->Pixel(1, 0), PackColour(12, 11, 10));
  const auto top_down = DecodeDib(TinyDib(-1));
  ASSERT_TRUE(top_down);
  EXPECT_EQ(top_down->Pixel(0, 0), PackColour(3, 2, 1));
}

TEST(PictureTest, RejectsWhatItCannotDecode) {
  auto truncated = TinyDib(1);
  // The lost byte is mere padding, yet the decoder still insists on complete rows.
  truncated.pop_back();
  EXPECT_FALSE(DecodeDib(truncated));
  auto eight_bit = TinyDib(1);
  eight_bit[14] = 8;
  EXPECT_FALSE(DecodeDib(eight_bit));
  auto compressed = TinyDib(1);
  compressed[16] = 1;
  EXPECT_FALSE(DecodeDib(compressed));
  EXPECT_FALSE(DecodeDib({}));
}

TEST(PictureTest, BuiltInPhotographIsLaidOutAsStored) {
  const auto bytes = BuiltInPictureBytes();
  ASSERT_EQ(bytes.size(), 480040u);
  Surface source;
  LoadPicture(source);
  ASSERT_EQ(source.width(), 400);
  ASSERT_EQ(source.height(), 400);
  // The top-left pixel is the first pixel of the last stored row.
  const std::size_t top_left = 40 + 399 * 1200;
  EXPECT_EQ(source.Pixel(0, 0),
            PackColour(bytes[top_left + 2], bytes[top_left + 1], bytes[top_left]));
  const std::size_t bottom_right = 40 + 3 * 399;
  EXPECT_EQ(source.Pixel(399, 399),
            PackColour(bytes[bottom_right + 2], bytes[bottom_right + 1], bytes[bottom_right]));
  bool coloured = false;
  for (ColourWord c : source.Pixels())
    coloured |= RedOf(c) != GreenOf(c) || GreenOf(c) != BlueOf(c);
  EXPECT_TRUE(coloured);
}

TEST(GreyPictureTest, ConvertsBothSurfacesAndIsIdempotent) {
  Surface source(3, 1);
  source.SetPixel(0, 0, PackColour(255, 0, 0));
  source.SetPixel(1, 0, PackColour(100, 150, 200));
  Surface canvas(3, 1);
  WriteGreyPicture(source, canvas, 1);
  EXPECT_EQ(source.Pixel(0, 0), GreyColour(102));
  EXPECT_EQ(source.Pixel(1, 0), GreyColour(133));
  EXPECT_EQ(source, canvas);
  const Surface once = source;
  // Using the other formula shows that a grey source stays put under either one.
  WriteGreyPicture(source, canvas, 0);
  EXPECT_EQ(source, once);
}

}  // namespace
}  // namespace tramelle
