// The picture readers in their variants, and the buffered file bytes under
// them. Expected pixels come from the samples written into each file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/panel_state.h"
#include "app/program.h"
#include "picture/file_bytes.h"
#include "picture/picture_file.h"
#include "picture_files.h"

namespace tramelle::cli {
namespace {

using namespace tramelle::testing;

// Runs picture files made in memory through the decoder and checks the pixels or the refusal, then
// tests the byte classes underneath. The tests of each format fill a table of cases, and
// ExpectDecodes knows two outcomes: the expected picture, or a refusal whose text holds a given
// part. Files then go through a TempFile and a ByteSource, in tiny blocks and at more than a
// megapixel, to show that reading from a descriptor gives the same as reading from memory. The
// last tests drive ByteSource and ByteSink directly. The two texts here are refusals that several
// formats share.
constexpr char kDamagedHeader[] = "the picture's header is damaged or cut short";
constexpr char kCorruptData[] = "the picture data is corrupt or truncated";

// A view and not a copy: the string must outlive the span and must not change while a reader uses
// it.
std::span<const std::uint8_t> BytesOf(const std::string& file) {
  return {reinterpret_cast<const std::uint8_t*>(file.data()), file.size()};
}

// A picture of one row.
Surface Row(std::initializer_list<ColourWord> pixels) {
  // The width is the number of pixels given, so a case states its size and its content in one
  // list.
  Surface row(static_cast<int>(pixels.size()), 1);
  int x = 0;
  for (ColourWord c : pixels) row.SetPixel(x++, 0, c);
  return row;
}

// Takes ints so that values above 127 need no cast at the call, and keeps zero bytes, at which a
// plain literal would end.
std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int v : values) bytes += static_cast<char>(v);
  return bytes;
}

// One row of a table. A case that should decode fills `expected` and leaves `reason` out; a
// refusal passes std::nullopt and a part of the message. The file is held by value, so the span
// made from it in ExpectDecodes stays valid for the whole call.
struct Case {
  const char* name;
  PictureFormat format;
  std::string file;
  std::optional<Surface> expected;  // or, when there is none, a part of the reason
  std::string reason = {};
};

// A refusal leaves the picture that was to be filled as it was.
void ExpectDecodes(const Case& c) {
  // Starts from a picture with content of its own, 2 by 2, so that a reader which cleared or
  // resized the target before it failed would show up in the comparison below.
  const Surface before = TestPicture(2, 2);
  Surface picture = before;
  const Status status = DecodePicture(BytesOf(c.file), c.format, picture);
  if (c.expected) {
    // A fatal failure returns from this function only, so the caller's loop still goes on to the
    // next case. The name in each message tells which case it was.
    ASSERT_TRUE(status.ok()) << c.name << ": " << status.english();
    EXPECT_EQ(picture, *c.expected) << c.name;
  } else {
    EXPECT_FALSE(status.ok()) << c.name;
    EXPECT_EQ(picture, before) << c.name;
    // Looks for the reason anywhere in the text, so a case may give just the part that sets its
    // refusal apart, such as "16385x1".
    EXPECT_NE(status.english().find(c.reason), std::string::npos)
        << c.name << ": " << status.english();
  }
}

// ---- PPM ----

TEST(DecodePicture, ReadsPpmVariants) {
  const ColourWord kA = PackColour(1, 2, 3), kB = PackColour(250, 251, 252);
  const auto ppm = PictureFormat::kPpm;
  // Samples are scaled to 255 and rounded: 7 of 15 gives 119, 50 of 100 gives 127.5 and so 128. A
  // sample above maxval counts as maxval, so 200 of 100 becomes 255. Above 255 a sample takes two
  // bytes, high byte first: 0x01F4 is 500, and 500 of 1000 gives 128. The file above the limits
  // has no pixel bytes at all, so its size must be judged before its data.
  const Case cases[] = {
      {"plain with comments", ppm, "P3\n# made by hand\n2 1 # two\n255\n1 2 3  250\n251 252\n",
       Row({kA, kB})},
      {"plain, maxval 15", ppm, "P3 1 1 15 15 0 7", Row({PackColour(255, 0, 119)})},
      {"binary, maxval 15", ppm, "P6 1 1 15\n" + Bytes({15, 0, 7}), Row({PackColour(255, 0, 119)})},
      {"binary, sample above maxval", ppm, "P6 1 1 100\n" + Bytes({200, 100, 50}),
       Row({PackColour(255, 255, 128)})},
      {"16 bits", ppm, "P6 1 1 65535\n" + Bytes({0xFF, 0xFF, 0x80, 0x00, 0x01, 0x01}),
       Row({PackColour(255, 128, 1)})},
      {"16 bits, maxval 1000", ppm, "P6 1 1 1000\n" + Bytes({0x01, 0xF4, 0x04, 0xB0, 0, 0}),
       Row({PackColour(128, 255, 0)})},
      {"cut short", ppm, "P6 2 1 255\n" + Bytes({1, 2, 3, 4, 5}), std::nullopt, kCorruptData},
      {"plain, cut short", ppm, "P3 2 1 255 1 2 3 4 5", std::nullopt, kCorruptData},
      {"plain, not a number", ppm, "P3 1 1 255 1 2 x", std::nullopt, kCorruptData},
      {"no pixels", ppm, "P6 0 1 255\n", std::nullopt, "no pixels"},
      {"maxval 0", ppm, "P6 1 1 0\n...", std::nullopt, kDamagedHeader},
      {"maxval too large", ppm, "P6 1 1 65536\n......", std::nullopt, kDamagedHeader},
      {"width too large", ppm, "P6 99999999999 1 255\n...", std::nullopt, kDamagedHeader},
      {"no blank after maxval", ppm, "P6 1 1 255", std::nullopt, kDamagedHeader},
      {"above the limits", ppm, "P6 16385 1 255\n", std::nullopt, "16385x1"},
      {"grey map", ppm, "P5 1 1 255\n\x01", std::nullopt, "holds pgm data, not PPM"},
  };
  for (const Case& c : cases) ExpectDecodes(c);
}

// ---- BMP ----

TEST(DecodePicture, ReadsBmpVariants) {
  const ColourWord kA = PackColour(10, 20, 30), kB = PackColour(200, 150, 100),
                   kC = PackColour(0, 255, 7);
  const auto bmp = PictureFormat::kBmp;
  Surface two_rows(2, 2);  // kA kB over kC kA
  two_rows.SetPixel(0, 0, kA);
  two_rows.SetPixel(1, 0, kB);
  two_rows.SetPixel(0, 1, kC);
  two_rows.SetPixel(1, 1, kA);
  const std::vector<ColourWord> palette = {kA, kB, kC};

  // Pixels pack from the top bit down: 0xA0 starts 1, 0, 1, which picks kB, kA, kB. In the 4-bit
  // case index 5 lies beyond the three entries and gives colour word 0. Masked samples are widened
  // to 8 bits with rounding: 16 of 31 gives 132, 32 of 63 gives 130. Under an alpha mask the pixel
  // is laid over white: red 100 at alpha 128 gives (100 * 128 + 255 * 127) / 255 = 177. Without a
  // mask the fourth byte, 99, is ignored.
  const Case cases[] = {
      {"1 bit", bmp, BmpFile(3, 1, {.bits = 1, .palette = {kA, kB}}, {Bytes({0xA0})}),
       Row({kB, kA, kB})},
      {"4 bits, short table", bmp,
       BmpFile(3, 1, {.bits = 4, .palette = palette, .colours_used = 3}, {Bytes({0x21, 0x50})}),
       Row({kC, kB, 0})},
      {"8 bits, bottom up", bmp,
       BmpFile(2, 2, {.bits = 8, .palette = palette}, {Bytes({2, 0}), Bytes({0, 1})}), two_rows},
      {"16 bits, 5-5-5", bmp, BmpFile(2, 1, {.bits = 16}, {Bytes({0x1F, 0x7C, 0x10, 0x02})}),
       Row({PackColour(255, 0, 255), PackColour(0, 132, 132)})},
      {"16 bits, 5-6-5 masks", bmp,
       BmpFile(1, 1, {.bits = 16, .compression = 3, .masks = {0xF800, 0x07E0, 0x001F}},
               {Bytes({0x00, 0x04})}),
       Row({PackColour(0, 130, 0)})},
      {"24 bits, top down", bmp,
       BmpFile(2, 2, {.top_down = true},
               {Bytes({30, 20, 10, 100, 150, 200}), Bytes({7, 255, 0, 30, 20, 10})}),
       two_rows},
      {"32 bits, unused byte", bmp, BmpFile(1, 1, {.bits = 32}, {Bytes({30, 20, 10, 99})}),
       Row({kA})},
      {"32 bits, alpha mask", bmp,
       BmpFile(3, 1,
               {.bits = 32,
                .compression = 3,
                .info_size = 124,
                .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000u}},
               {Bytes({30, 20, 10, 255, 30, 20, 10, 0, 200, 0, 100, 128})}),
       Row({kA, kWhite, PackColour(177, 127, 227)})},
      {"OS/2 header, 8 bits", bmp,
       BmpFile(2, 1, {.bits = 8, .info_size = 12, .palette = palette}, {Bytes({1, 2})}),
       Row({kB, kC})},
      {"run lengths", bmp,
       BmpFile(1, 1, {.bits = 8, .compression = 1, .palette = palette}, {Bytes({1, 0})}),
       std::nullopt, "run lengths"},
      {"2 bits", bmp, BmpFile(1, 1, {.bits = 2, .palette = palette}, {Bytes({0})}), std::nullopt,
       "2 bits per pixel"},
      {"JPEG inside", bmp, BmpFile(1, 1, {.compression = 4}, {Bytes({0, 0, 0})}), std::nullopt,
       "JPEG or PNG"},
      {"masks with gaps", bmp,
       BmpFile(1, 1, {.bits = 32, .compression = 3, .masks = {0xF0F0, 0x0F00, 0x000F}},
               {Bytes({0, 0, 0, 0})}),
       std::nullopt, "colour masks are damaged"},
      {"64-byte header", bmp, BmpFile(1, 1, {.info_size = 64}, {Bytes({0, 0, 0})}), std::nullopt,
       "header of 64 bytes"},
      {"no pixels", bmp, BmpFile(0, 1, {}, {""}), std::nullopt, "no pixels"},
      {"table cut short", bmp,
       BmpFile(1, 1, {.bits = 8, .colours_used = 16}, {Bytes({0})}).substr(0, 60), std::nullopt,
       kDamagedHeader},
      {"rows cut short", bmp,
       BmpFile(2, 2, {}, {Bytes({1, 2, 3, 4, 5, 6}), Bytes({1})}).substr(0, 60), std::nullopt,
       "the file is truncated"},
  };
  for (const Case& c : cases) ExpectDecodes(c);
}

// ---- PNG ----

TEST(DecodePicture, ReadsPngVariants) {
  const auto png = PictureFormat::kPng;
  const auto grey = [](int v) { return PackColour(v, v, v); };
  // Takes the height from the number of rows. The case with too little pixel data calls PngFile
  // itself, because it must state two rows and supply one.
  const auto file = [](int width, const PngLayout& layout, std::vector<std::string> rows) {
    return PngFile(width, static_cast<int>(rows.size()), layout, rows);
  };
  // At 11 by 9 each of the seven interlacing passes holds at least one pixel; a picture four
  // pixels wide would leave out the second pass, which starts at x = 4.
  Surface picture = TestPicture(11, 9);
  // The same picture with some pixels half clear, as R, G, B, A rows.
  std::vector<std::string> rgba_rows;
  Surface over_white = picture;
  for (int y = 0; y < picture.height(); ++y) {
    std::string row;
    for (int x = 0; x < picture.width(); ++x) {
      const ColourWord c = picture.Pixel(x, y);
      // Pixels where x + y divides by 3 are half clear and the rest opaque, so both kinds occur in
      // each row and a mix-up of positions shows.
      const int alpha = (x + y) % 3 == 0 ? 128 : 255;
      row += Bytes({RedOf(c), GreenOf(c), BlueOf(c), alpha});
      // The rule expected of the decoder, laying the pixel over white; adding 127 before the
      // division rounds to the nearest. For v = 1 at alpha 128: (128 + 32385 + 127) / 255 = 128.
      // At alpha 255 the value comes back unchanged.
      const auto blend = [alpha](int v) { return (v * alpha + 255 * (255 - alpha) + 127) / 255; };
      over_white.SetPixel(x, y, PackColour(blend(RedOf(c)), blend(GreenOf(c)), blend(BlueOf(c))));
    }
    rgba_rows.push_back(row);
  }
  // The last 12 bytes of the file are the IEND chunk and the 4 before them the CRC of IDAT, so 20
  // from the end is still in the chunk's data, in the checksum that closes the zlib stream.
  std::string idat_cut = file(1, {}, {Bytes({1, 2, 3})});
  idat_cut[idat_cut.size() - 20] ^= 0x55;  // inside the compressed data; its CRC no longer fits

  // Small grey samples spread over the full range: 0x1B holds 0, 1, 2, 3, which become 0, 85, 170,
  // 255, and 0xF1 holds 15 and 1, which become 255 and 17. The transparent grey value takes two
  // bytes even for 8-bit samples, so 0, 7 clears the grey 7. A tRNS shorter than the palette
  // leaves the later entries opaque.
  const Case cases[] = {
      {"grey, 1 bit", png, file(3, {.bit_depth = 1, .colour_type = 0}, {Bytes({0xA0})}),
       Row({grey(255), grey(0), grey(255)})},
      {"grey, 2 bits", png, file(4, {.bit_depth = 2, .colour_type = 0}, {Bytes({0x1B})}),
       Row({grey(0), grey(85), grey(170), grey(255)})},
      {"grey, 4 bits", png, file(2, {.bit_depth = 4, .colour_type = 0}, {Bytes({0xF1})}),
       Row({grey(255), grey(17)})},
      {"grey, 16 bits", png,
       file(2, {.bit_depth = 16, .colour_type = 0}, {Bytes({0xFF, 0xFF, 0x80, 0x00})}),
       Row({grey(255), grey(128)})},
      {"grey and alpha", png, file(2, {.colour_type = 4}, {Bytes({100, 0, 100, 255})}),
       Row({kWhite, grey(100)})},
      {"grey, one value clear", png,
       file(2, {.colour_type = 0, .transparency = Bytes({0, 7})}, {Bytes({7, 8})}),
       Row({kWhite, grey(8)})},
      {"RGB, 16 bits", png, file(1, {.bit_depth = 16}, {Bytes({0xFF, 0xFF, 0, 0, 1, 1})}),
       Row({PackColour(255, 0, 1)})},
      {"RGB and alpha, 16 bits", png,
       file(1, {.bit_depth = 16, .colour_type = 6}, {Bytes({0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF})}),
       Row({PackColour(0, 255, 0)})},
      {"palette, first entry clear", png,
       file(2, {.colour_type = 3, .palette = Bytes({1, 2, 3, 4, 5, 6}), .transparency = Bytes({0})},
            {Bytes({0, 1})}),
       Row({kWhite, PackColour(4, 5, 6)})},
      {"interlaced", png, PngFile(picture, /*interlaced=*/true), picture},
      {"interlaced with alpha", png,
       PngFile(11, 9, {.colour_type = 6, .interlaced = true, .bytes_per_pixel = 4}, rgba_rows),
       over_white},
      {"damaged pixel data", png, idat_cut, std::nullopt, kCorruptData},
      {"too little pixel data", png, PngFile(2, 2, {}, {Bytes({1, 2, 3, 4, 5, 6})}), std::nullopt,
       kCorruptData},
      {"bit depth 16 with a palette", png,
       file(1, {.bit_depth = 16, .colour_type = 3}, {Bytes({0, 0})}), std::nullopt, kDamagedHeader},
  };
  for (const Case& c : cases) ExpectDecodes(c);
}

// ---- JPEG ----

TEST(DecodePicture, ReadsJpegVariants) {
  struct JpegCase {
    const char* name;
    std::string pixel;
    JpegLayout layout;
    ColourWord expected;
  };
  // Each file is one flat colour, which JPEG keeps almost exactly, so a small tolerance is enough.
  // With K at 128 the red is 200 * 128 / 255, about 100.
  const JpegCase cases[] = {
      {"grey", Bytes({100}), {.space = JCS_GRAYSCALE, .components = 1}, PackColour(100, 100, 100)},
      // Adobe's CMYK is stored inverted: R = K C / 255.
      {"CMYK",
       Bytes({200, 100, 50, 255}),
       {.space = JCS_CMYK, .components = 4},
       PackColour(200, 100, 50)},
      {"CMYK, half K",
       Bytes({200, 100, 50, 128}),
       {.space = JCS_CMYK, .components = 4},
       PackColour(100, 50, 25)},
      {"progressive", Bytes({200, 100, 50}), {.progressive = true}, PackColour(200, 100, 50)},
  };
  for (const JpegCase& c : cases) {
    const std::string file = JpegFile(24, 20, Flat(24, 20, c.pixel), c.layout);
    const ReadResult loaded = Decoded(BytesOf(file), PictureFormat::kJpeg);
    ASSERT_TRUE(loaded.picture) << c.name << ": " << loaded.error;
    ASSERT_EQ(loaded.picture->width(), 24);
    ASSERT_EQ(loaded.picture->height(), 20);
    for (ColourWord pixel : loaded.picture->Pixels()) {
      // A colour word keeps its top byte zero. The channel checks below would not notice stray
      // bits there.
      EXPECT_EQ(pixel >> 24, 0u) << c.name;
      EXPECT_NEAR(RedOf(pixel), RedOf(c.expected), 2) << c.name;
      EXPECT_NEAR(GreenOf(pixel), GreenOf(c.expected), 2) << c.name;
      EXPECT_NEAR(BlueOf(pixel), BlueOf(c.expected), 2) << c.name;
    }
  }

  std::string samples;
  // Uneven samples below 251 give the coefficients something to hold, so two thirds of the
  // progressive file ends well before its scans are complete. The largest product, 9215 * 7919, is
  // about 73 million and fits an int.
  for (int i = 0; i < 64 * 48 * 3; ++i) samples += static_cast<char>(i * 7919 % 251);
  const std::string progressive = JpegFile(64, 48, samples, {.quality = 90, .progressive = true});
  // A valid progressive file can refine each coefficient of each component
  // on its own, bit by bit: 1 + 3 x 63 x 6 scans.
  std::vector<jpeg_scan_info> scans = {{3, {0, 1, 2, 0}, 0, 0, 0, 0}};
  for (int component = 0; component < 3; ++component) {
    // k = 0 is missing because the first scan already carries that coefficient for all three
    // components together. The others may not share a scan between components in a progressive
    // file.
    for (int k = 1; k < 64; ++k) {
      // The first scan of a coefficient leaves out its 5 low bits; the inner loop then adds them
      // one at a time, from 5 to 4 down to 1 to 0. That makes 6 scans for each coefficient.
      scans.push_back({1, {component}, k, k, 0, 5});
      for (int bit = 5; bit > 0; --bit) scans.push_back({1, {component}, k, k, bit, bit - 1});
    }
  }
  // The scan script makes 1135 scans for a picture of 8 by 8 pixels, so the refusal depends on the
  // number of scans and not on the size of the picture.
  const Case refusals[] = {
      {"1135 scans", PictureFormat::kJpeg,
       JpegFile(8, 8, Flat(8, 8, Bytes({1, 2, 3})), {.scans = scans}), std::nullopt,
       "more than 1000 scans"},
      {"two components", PictureFormat::kJpeg,
       JpegFile(8, 8, Flat(8, 8, Bytes({1, 2})), {.space = JCS_UNKNOWN, .components = 2}),
       std::nullopt, "variant of JPEG that cannot be read"},
      {"progressive, cut short", PictureFormat::kJpeg,
       progressive.substr(0, progressive.size() * 2 / 3), std::nullopt, kCorruptData},
      {"nothing after the start", PictureFormat::kJpeg, Bytes({0xFF, 0xD8, 0xFF, 0xD9}),
       std::nullopt, kDamagedHeader},
  };
  for (const Case& c : refusals) ExpectDecodes(c);
}

// ---- the same from a file, whatever its blocks ----

class TempFile {
 public:
  // mkstemp writes the final name into the array, so it cannot be a constant. Unlinking at once
  // leaves the file alive only through the descriptor, and nothing remains on disk even if a test
  // stops early. The write leaves the file offset at the end, so a reader cannot count on it
  // standing at the start.
  explicit TempFile(const std::string& bytes) {
    char name[] = "/tmp/tramelle-picture-XXXXXX";
    fd_ = mkstemp(name);
    unlink(name);
    EXPECT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  ~TempFile() { close(fd_); }
  // A copy would close the same descriptor a second time.
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// Every reader gives the same picture, or the same reason, when the file comes
// in blocks of a few bytes as when it lies in memory whole.
TEST(DecodePicture, ReadsAFileInAnyBlocksAsFromMemory) {
  const Surface picture = TestPicture(23, 19);
  std::string samples;
  for (const std::string& row : RgbRows(picture)) samples += row;
  const std::string jpeg = JpegFile(23, 19, samples, {.progressive = true});
  const std::string png = PngFile(picture, /*interlaced=*/true);
  // Whole and cut files stand side by side, since refusals must agree too. Cutting 30 bytes from
  // the PNG takes its IEND chunk, the CRC of IDAT and the last 14 bytes of compressed data.
  const std::pair<PictureFormat, std::string> files[] = {
      {PictureFormat::kPng, png},
      {PictureFormat::kPng, png.substr(0, png.size() - 30)},
      {PictureFormat::kJpeg, jpeg},
      {PictureFormat::kJpeg, JpegFile(23, 19, samples)},
      {PictureFormat::kJpeg, jpeg.substr(0, jpeg.size() - 50)},
      {PictureFormat::kBmp, Bmp24File(picture)},
      {PictureFormat::kPpm, PpmFile(picture)},
      {PictureFormat::kPpm, "P3\n# a comment across blocks\n2 1\n255\n1 2 3 250 251 252\n"},
  };
  for (std::size_t i = 0; i < std::size(files); ++i) {
    const auto& [format, bytes] = files[i];
    const ReadResult whole = Decoded(BytesOf(bytes), format);
    // Blocks of 1 and 7 bytes make numbers, markers and rows run across block ends; 4096 holds far
    // more at a time.
    for (std::size_t block : {1, 7, 4096}) {
      const TempFile file(bytes);
      ByteSource source(file.fd(), static_cast<std::int64_t>(bytes.size()), block);
      const ReadResult in_blocks = Decoded(source, format);
      // Two refusals compare equal here as empty optionals, so the line below is needed to tell
      // their reasons apart.
      EXPECT_EQ(in_blocks.picture, whole.picture) << "file " << i << ", blocks of " << block;
      EXPECT_EQ(in_blocks.error, whole.error) << "file " << i << ", blocks of " << block;
    }
  }
}

// Pictures of a megapixel and more are read on several threads, each its own
// band of rows; rows must land in their places whatever the order on disk.
TEST(DecodePicture, ReadsLargePicturesInBands) {
  // 1101 * 1003 is 1,104,303 pixels, just over a million. The odd width makes a 24-bit BMP row
  // 3303 bytes, padded to 3304, so a band that worked out its start without the padding would land
  // askew.
  const Surface picture = TestPicture(1101, 1003);
  std::vector<std::string> rgbx_rows;
  for (int y = 0; y < picture.height(); ++y) {
    std::string row;
    // The fourth byte is unused in this layout. 0xEE makes it visible in the comparison of whole
    // colour words, should it be carried along.
    for (ColourWord c : picture.Row(y)) row += Bytes({BlueOf(c), GreenOf(c), RedOf(c), 0xEE});
    rgbx_rows.push_back(row);
  }
  const std::pair<PictureFormat, std::string> files[] = {
      {PictureFormat::kPpm, PpmFile(picture)},
      {PictureFormat::kBmp, Bmp24File(picture, /*top_down=*/false)},
      {PictureFormat::kBmp, Bmp24File(picture, /*top_down=*/true)},
      {PictureFormat::kBmp, BmpFile(1101, 1003, {.bits = 32, .top_down = true}, rgbx_rows)},
  };
  for (std::size_t i = 0; i < std::size(files); ++i) {
    const TempFile file(files[i].second);
    ByteSource source(file.fd(), static_cast<std::int64_t>(files[i].second.size()));
    const ReadResult loaded = Decoded(source, files[i].first);
    ASSERT_TRUE(loaded.picture) << i << ": " << loaded.error;
    EXPECT_EQ(*loaded.picture, picture) << i;
  }
  // The canvas of such a picture is whitened on threads too.
  PanelState panel;
  const Program program(panel, picture);
  EXPECT_EQ(program.SourceSurface, picture);
  // Together with the check below, this says that a new Surface starts out white.
  EXPECT_EQ(program.CanvasSurface, Surface(1101, 1003));
  EXPECT_TRUE(std::ranges::all_of(program.CanvasSurface.Pixels(),
                                  [](ColourWord c) { return c == kWhite; }));
}

// ---- the bytes under the readers and writers ----

TEST(ByteSource, ReadsAFileAsItsBytesInMemory) {
  std::string bytes;
  // Each byte equals its own offset, so a value read also tells where it was read from.
  for (int i = 0; i < 100; ++i) bytes += static_cast<char>(i);
  const TempFile file(bytes);
  ByteSource from_file(file.fd(), 100, 8);
  ByteSource from_memory(BytesOf(bytes));
  for (ByteSource* source : {&from_file, &from_memory}) {
    const std::span<const std::uint8_t> first = source->Next(5);
    ASSERT_EQ(first.size(), 5u);
    EXPECT_EQ(first[4], 4);
    EXPECT_EQ(source->Get(), 5);
    source->Seek(3);  // back, inside the block read
    EXPECT_EQ(source->Get(), 3);
    // The offsets lie on both sides of 8 and 16, the multiples of the block size. Going back to 0
    // first makes each jump start from the same place.
    for (int to : {7, 8, 9, 11, 15, 16, 17}) {  // about the end of the first block
      source->Seek(0);
      EXPECT_EQ(source->Get(), 0);
      source->Seek(to);
      EXPECT_EQ(source->Get(), to);
      EXPECT_EQ(source->Next(3)[0], to + 1);
    }
    source->Seek(50);  // ahead, past the block read
    EXPECT_EQ(source->Get(), 50);
    EXPECT_EQ(source->position(), 51);
    std::string rest(60, '\0');
    // 60 bytes are asked for and 100 - 51 = 49 are left. A short count is how the end shows, not
    // an error.
    EXPECT_EQ(source->Read(rest.data(), rest.size()), 49u);
    EXPECT_EQ(rest.substr(0, 49), bytes.substr(51));
    EXPECT_TRUE(source->Next().empty());
    EXPECT_EQ(source->Get(), -1);
    // A seek past the end stops at the end, 100.
    source->Seek(1000);
    EXPECT_EQ(source->position(), 100);
    std::string tail(10, '\0');
    // Only 5 bytes lie between 95 and 100. A negative offset reads nothing, and neither call sets
    // error().
    EXPECT_EQ(source->ReadAt(95, tail.data(), tail.size()), 5u);
    EXPECT_EQ(tail.substr(0, 5), bytes.substr(95));
    EXPECT_EQ(source->ReadAt(-1, tail.data(), 1), 0u);
    EXPECT_EQ(source->error(), 0);
  }
  // A file that ends before its stated size reads short, not past its end.
  ByteSource longer(file.fd(), 150, 64);
  std::string all(150, '\0');
  EXPECT_EQ(longer.Read(all.data(), all.size()), 100u);

  // A failed read gives an empty span just as the end of the file does; error() is what tells them
  // apart.
  ByteSource unreadable(-1, 10, 4);
  EXPECT_TRUE(unreadable.Next().empty());
  EXPECT_EQ(unreadable.error(), EBADF);
}

TEST(ByteSink, CollectsSmallWritesAndPassesLargeOnes) {
  char name[] = "/tmp/tramelle-sink-XXXXXX";
  const int fd = mkstemp(name);
  std::string expected;
  {
    ByteSink sink(fd, /*write_behind=*/true, 16);
    // Against a buffer of 16 these take different paths: 2 bytes fit, 15 more do not fit beside
    // them, 40 exceed the whole buffer, and the last byte waits for Flush. The order in the file
    // must still be the order of the calls.
    for (const std::string& piece :
         {std::string("ab"), std::string(15, 'c'), std::string(40, 'd'), std::string("e")}) {
      EXPECT_TRUE(sink.Write(piece));
      expected += piece;
    }
    EXPECT_TRUE(sink.Flush());
    EXPECT_EQ(sink.error(), "");
  }
  // One byte longer than expected, so that a file with anything extra at its end would return a
  // larger count.
  std::string written(expected.size() + 1, '\0');
  EXPECT_EQ(pread(fd, written.data(), written.size(), 0), static_cast<ssize_t>(expected.size()));
  EXPECT_EQ(written.substr(0, expected.size()), expected);
  close(fd);
  unlink(name);

  // Opened for reading only, so that the first real write fails with EBADF.
  const int read_only = open("/dev/null", O_RDONLY);
  ByteSink refused(read_only, false, 4);
  EXPECT_TRUE(refused.Write("ab"));  // still collected
  EXPECT_FALSE(refused.Write("cdefgh"));
  // This byte would fit the buffer, yet it is refused: once a write has failed, the sink takes no
  // more.
  EXPECT_FALSE(refused.Write("i"));
  EXPECT_EQ(refused.error(), "cannot write: bad file descriptor");
  close(read_only);
}

}  // namespace
}  // namespace tramelle::cli
