// Files made to cost a decoder much work are refused, or read, within a
// small multiple of what an ordinary picture of their declared size costs.
// The bounds are ten times what was measured on an idle machine, in
// processor time, so that other jobs on the machine do not stretch them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "hostile_files.h"
#include "picture/file_bytes.h"
#include "picture/picture_file.h"
#include "picture_files.h"
#include "time_bound.h"

namespace tramelle {
namespace {

using namespace tramelle::testing;

std::span<const std::uint8_t> BytesOf(const std::string& file) {
  return {reinterpret_cast<const std::uint8_t*>(file.data()), file.size()};
}

double SecondsSince(double start) { return ProcessSeconds() - start; }

// Scans of the first component over and over: a sequential file, and a
// progressive one whose first scan holds the DC coefficients.
std::vector<JpegScan> Repeated(int count, const JpegScan& first, const JpegScan& then) {
  std::vector<JpegScan> scans = {first};
  scans.insert(scans.end(), count - 1, then);
  return scans;
}

TEST(HostilePictures, ManyScansAreRefusedAfterAFewPasses) {
  const JpegScan dc{{1, 2, 3}, 0, 0};
  struct Case {
    const char* name;
    std::string file;
    double bound;  // seconds
  };
  const Case cases[] = {
      {"sequential, one component again and again",
       ScansJpeg(4096, 4096, kArithmeticSequential, Repeated(600, {{1}}, {{1}})), 0.8},
      {"progressive, empty AC scans",
       ScansJpeg(4096, 4096, kArithmeticProgressive, Repeated(999, dc, {{1}, 1, 63})), 1.6},
      {"progressive, DC refinements of every component",
       ScansJpeg(4096, 4096, kArithmeticProgressive,
                 Repeated(999, {{1, 2, 3}, 0, 0, 0, 1}, {{1, 2, 3}, 0, 0, 1, 0})),
       4.0},
  };
  for (const Case& c : cases) {
    Surface picture;
    const double start = ProcessSeconds();
    const Status status = DecodePicture(BytesOf(c.file), PictureFormat::kJpeg, picture);
    const double seconds = SecondsSince(start);
    EXPECT_EQ(status.english(), "the picture has more scans than a picture of its size needs")
        << c.name;
    EXPECT_LT(seconds, c.bound * kTimeScale) << c.name;
  }
}

TEST(HostilePictures, ReadingStopsAtThePngsLastRow) {
  // Half-clear pixels, laid over white after the reading stopped.
  const std::string row("\x64\x00\xC8\x80\x00\x00\x00\xFF", 8);
  const std::string png = PngWithTail(2, {row}, std::size_t{4} << 20);  // 4 GB inflated
  Surface picture;
  const double start = ProcessSeconds();
  const Status status = DecodePicture(BytesOf(png), PictureFormat::kPng, picture);
  const double seconds = SecondsSince(start);
  ASSERT_TRUE(status.ok()) << status.english();
  ASSERT_EQ(picture.width(), 2);
  EXPECT_EQ(picture.Pixel(0, 0), PackColour(177, 127, 227));
  EXPECT_EQ(picture.Pixel(1, 0), PackColour(0, 0, 0));
  EXPECT_LT(seconds, 0.2 * kTimeScale);
}

// A gigabyte file, sparse, whose first bytes are a damaged picture.
class LargeFile {
 public:
  explicit LargeFile(const std::string& start) {
    char name[] = "/tmp/tramelle-large-XXXXXX";
    fd_ = mkstemp(name);
    unlink(name);
    EXPECT_EQ(write(fd_, start.data(), start.size()), static_cast<ssize_t>(start.size()));
    EXPECT_EQ(ftruncate(fd_, kSize), 0);
  }
  ~LargeFile() { close(fd_); }
  LargeFile(const LargeFile&) = delete;
  LargeFile& operator=(const LargeFile&) = delete;

  static constexpr std::int64_t kSize = std::int64_t{1} << 30;
  int fd() const { return fd_; }

 private:
  int fd_;
};

TEST(HostilePictures, ALargeFileDamagedAtItsStartIsRefusedAtOnce) {
  std::string png_header;
  AppendBigEndian(png_header, 16384);
  AppendBigEndian(png_header, 4272);
  png_header += std::string("\x08\x02\0\0\0", 5);
  std::string png("\x89PNG\r\n\x1a\n", 8);
  AppendChunk(png, "IHDR", png_header);
  std::string bmp = Bmp24File(TestPicture(4, 4));
  bmp[14] = '\x33';  // the information header's size
  struct Case {
    PictureFormat format;
    std::string start;  // zeros follow
    std::string reason;
  };
  const Case cases[] = {
      {PictureFormat::kPng, png, "chunks are damaged"},
      {PictureFormat::kPng, png + std::string("\0\0\0\0IDAT", 8), "chunks are damaged"},
      {PictureFormat::kBmp, bmp.substr(0, 60), "a BMP with a header of 51 bytes"},
      {PictureFormat::kJpeg, "\xFF\xD8\xFF\xE0\xFF\xFF", "header is damaged"},
  };
  for (const Case& c : cases) {
    const LargeFile file(c.start);
    ByteSource source(file.fd(), LargeFile::kSize);
    Surface picture;
    const double start = ProcessSeconds();
    const Status status = DecodePicture(source, c.format, picture);
    const double seconds = SecondsSince(start);
    EXPECT_NE(status.english().find(c.reason), std::string::npos) << status.english();
    EXPECT_LT(seconds, 0.1 * kTimeScale) << c.reason;
  }
}

// With a budget of decoding, a picture is read whole within it and refused
// soon past it, however large it declares itself.
TEST(PictureLimits, ABudgetOfDecodingStopsLargePicturesSoon) {
  const Surface picture = TestPicture(16, 16);
  std::string samples;
  for (const std::string& row : RgbRows(picture)) samples += row;
  struct Case {
    const char* name;
    PictureFormat format;
    std::string file;
    std::int64_t max_work;
    bool read;
  };
  const Case cases[] = {
      {"PNG, within", PictureFormat::kPng, PngFile(picture), 256, true},
      {"PNG, one pixel short", PictureFormat::kPng, PngFile(picture), 255, false},
      {"interlaced PNG, one pass short", PictureFormat::kPng, PngFile(picture, true), 6 * 256,
       false},
      {"JPEG, within", PictureFormat::kJpeg, JpegFile(16, 16, samples), 256, true},
      {"JPEG, a row short", PictureFormat::kJpeg, JpegFile(16, 16, samples), 255, false},
      {"progressive JPEG, in its scans", PictureFormat::kJpeg,
       JpegFile(16, 16, samples, {.progressive = true}), 64, false},
      {"a large JPEG", PictureFormat::kJpeg,
       ScansJpeg(16384, 4272, kArithmeticSequential, {{{1, 2, 3}}}), 1 << 20, false},
  };
  for (const Case& c : cases) {
    Surface read;
    const double start = ProcessSeconds();
    const Status status = DecodePicture(BytesOf(c.file), c.format, read, {.max_work = c.max_work});
    EXPECT_LT(SecondsSince(start), 0.5 * kTimeScale) << c.name;
    if (c.read) {
      EXPECT_TRUE(status.ok()) << c.name << ": " << status.english();
    } else {
      EXPECT_EQ(status.english(), "the picture takes more decoding than allowed") << c.name;
    }
  }
}

// The header is walked before the decoder sees it: stray bytes between two
// segments are let through as the decoder lets them through, up to a few.
TEST(HostilePictures, AFewStrayBytesBetweenJpegSegmentsAreLetThrough) {
  const std::string jpeg = JpegFile(8, 8, Flat(8, 8, "\xC8\x64\x32"));
  ASSERT_EQ(jpeg.substr(0, 4), "\xFF\xD8\xFF\xE0");
  const std::size_t after_first = 4 + (std::uint8_t(jpeg[4]) << 8 | std::uint8_t(jpeg[5]));
  for (std::size_t stray : {std::size_t{10}, std::size_t{5000}}) {
    std::string file = jpeg;
    file.insert(after_first, std::string(stray, '\x11'));
    Surface picture;
    const Status status = DecodePicture(BytesOf(file), PictureFormat::kJpeg, picture);
    if (stray < 1000) {
      EXPECT_TRUE(status.ok()) << status.english();
      EXPECT_NEAR(RedOf(picture.Pixel(3, 3)), 200, 2);
    } else {
      EXPECT_EQ(status.english(), "the picture's header is damaged or cut short");
    }
  }
}

}  // namespace
}  // namespace tramelle
