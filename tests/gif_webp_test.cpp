// GIF and WebP files: what the writers make read back pixel for pixel by an
// independent codec (Pillow), what it makes read here pixel for pixel, and
// the refusals, which leave nothing behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "picture/picture_file.h"
#include "picture_files.h"
#include "temp_dir.h"

namespace tramelle {
namespace {

using testing::TempDir;

// Collects the command's standard output until it closes, in blocks of up to 64 KB. If the pipe
// can't be opened the result is empty, and the exit status is not reported, so a failed command
// shows only in what it printed.
std::string Run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char block[1 << 16];
  // Appending by the count read, not as a C string, keeps the zero bytes that binary pixel data
  // contain.
  for (std::size_t n; (n = fread(block, 1, sizeof block, pipe)) > 0;) out.append(block, n);
  pclose(pipe);
  return out;
}

// The arguments reach the shell as they are, unquoted, so paths passed in must hold no spaces or
// characters special to the shell.
std::string Pillow(const std::string& args) {
  return Run("/usr/bin/python3 " TRAMELLE_TESTS_DIR "/pillow_pictures.py " + args);
}

// Three bytes a pixel in the order of Pixels(), with no padding between rows. The same layout
// serves as input for the Pillow encoder and as the second half of Expected.
std::string RgbBytes(const Surface& picture) {
  std::string bytes;
  for (const ColourWord c : picture.Pixels()) {
    bytes += static_cast<char>(RedOf(c));
    bytes += static_cast<char>(GreenOf(c));
    bytes += static_cast<char>(BlueOf(c));
  }
  return bytes;
}

// What Pillow decodes of the file's first frame, as "W H\n" and RGB bytes.
std::string PillowDecoded(const std::string& path) { return Pillow("decode " + path); }

// Builds the text PillowDecoded should return, so one string comparison covers both the size and
// every pixel. A 1 by 1 picture gives "1 1\n" and three bytes.
std::string Expected(const Surface& picture) {
  return std::to_string(picture.width()) + " " + std::to_string(picture.height()) + "\n" +
         RgbBytes(picture);
}

// A picture of `colours` random colours (all of them when there is room).
Surface Colours(int width, int height, int colours, unsigned seed) {
  // A fixed seed gives the same picture on every run, so a failure can be repeated.
  std::mt19937 generator(seed);
  std::vector<ColourWord> palette(static_cast<std::size_t>(colours));
  for (ColourWord& c : palette) c = generator() & 0x00FFFFFFu;
  Surface picture(width, height);
  std::size_t i = 0;
  for (ColourWord& c : picture.Pixels()) {
    // The first pixels take the palette entries in turn, so each is used at least once when there
    // are enough pixels; the rest choose at random. In the 300 by 2 picture, 256 of the 600 pixels
    // go through the palette and 344 are random. The palette must not be empty, as the remainder
    // would then divide by zero.
    c = palette[i < palette.size() ? i : generator() % palette.size()];
    ++i;
  }
  return picture;
}

struct Size {
  int width, height, colours;
};
// Each size has at least as many pixels as colours, so the whole palette appears. They run from a
// single pixel to 256 colours, the most a GIF holds.
constexpr Size kSizes[] = {{1, 1, 1}, {37, 23, 2}, {300, 2, 256}, {16, 16, 200}, {5, 61, 17}};

TEST(GifWebpFiles, WrittenFilesReadBackExactlyElsewhere) {
  TempDir dir;
  for (const Size& s : kSizes) {
    const Surface picture = Colours(s.width, s.height, s.colours, s.width * 7u + s.colours);
    for (const char* suffix : {".gif", ".webp"}) {
      const std::string path =
          dir / (std::to_string(s.width) + "x" + std::to_string(s.height) + suffix);
      ASSERT_TRUE(SavePictureFile(picture, path).ok()) << path;
      // Pillow's reading is compared before our own, so a fault in the writer can be told from one
      // in the reader: if this holds and the comparison below fails, the reader is at odds.
      EXPECT_EQ(PillowDecoded(path), Expected(picture)) << path;
      const testing::ReadResult back = testing::Loaded(path);
      ASSERT_TRUE(back.picture) << back.error;
      EXPECT_EQ(*back.picture, picture) << path;
    }
  }
  // Written through the safe save, the files take the mode every save gets.
  ASSERT_TRUE(SavePictureFile(testing::TestPicture(), dir / "mode.png").ok());
  // These names are made by the loop above from the 37 by 23 entry of kSizes and must change with
  // it.
  for (const char* name : {"37x23.gif", "37x23.webp"}) {
    EXPECT_EQ(std::filesystem::status(dir / name).permissions(),
              std::filesystem::status(dir / "mode.png").permissions())
        << name;
  }
  // WebP holds any number of colours.
  const Surface photo = testing::TestPicture(201, 77);
  ASSERT_TRUE(SavePictureFile(photo, dir / "photo.webp").ok());
  EXPECT_EQ(PillowDecoded(dir / "photo.webp"), Expected(photo));
  // Bytes after the length the RIFF header gives are not read.
  testing::WriteBytes(dir / "trailing.webp",
                      testing::ReadBytes(dir / "photo.webp") + std::string(999, '\xAB'));
  const testing::ReadResult trailing = testing::Loaded(dir / "trailing.webp");
  ASSERT_TRUE(trailing.picture) << trailing.error;
  EXPECT_EQ(*trailing.picture, photo);
}

TEST(GifWebpFiles, ReadsWhatAnotherCodecWrites) {
  TempDir dir;
  // Forty colours fit a GIF's palette, so the GIF kinds below can be expected to match exactly.
  const Surface picture = Colours(29, 18, 40, 3);
  testing::WriteBytes(dir / "in.rgb", RgbBytes(picture));
  const auto made = [&](const std::string& kind, const std::string& suffix) {
    const std::string path = dir / (kind + suffix);
    // The raw file has no header, so its width and height go on the command line and must match
    // the picture above.
    Pillow("encode " + (dir / "in.rgb") + " 29 18 " + path + " " + kind);
    return path;
  };
  for (const std::string kind : {"gif", "gif-interlaced", "gif-animated"}) {
    const testing::ReadResult read = testing::Loaded(made(kind, ".gif"));
    ASSERT_TRUE(read.picture) << kind << ": " << read.error;
    EXPECT_EQ(*read.picture, picture) << kind;
  }
  for (const std::string kind : {"webp-lossless", "webp-animated"}) {
    const testing::ReadResult read = testing::Loaded(made(kind, ".webp"));
    ASSERT_TRUE(read.picture) << kind << ": " << read.error;
    EXPECT_EQ(*read.picture, picture) << kind;
  }
  // Lossy: the pixels the other decoder gives.
  const std::string lossy = made("webp-lossy", ".webp");
  const testing::ReadResult read = testing::Loaded(lossy);
  ASSERT_TRUE(read.picture) << read.error;
  // Shows that the encoding really lost something; otherwise the comparison with Pillow would
  // prove no more than the lossless case.
  EXPECT_NE(*read.picture, picture);
  EXPECT_EQ(Expected(*read.picture), PillowDecoded(lossy));
  // The transparent index is laid over white.
  const testing::ReadResult clear = testing::Loaded(made("gif-transparent", ".gif"));
  ASSERT_TRUE(clear.picture) << clear.error;
  // The colour of the top left pixel is the transparent one here, so white is expected wherever
  // that colour occurs, not just in the corner.
  for (std::size_t i = 0; i < picture.pixel_count(); ++i) {
    const ColourWord want =
        picture.Pixels()[i] == picture.Pixel(0, 0) ? kWhite : picture.Pixels()[i];
    ASSERT_EQ(clear.picture->Pixels()[i], want) << i;
  }
}

// A GIF header of a screen of this size, without a colour table.
std::string GifHeader(int width, int height) {
  std::string bytes = "GIF89a";
  testing::AppendLittleEndian(bytes, static_cast<std::uint32_t>(width), 2);
  testing::AppendLittleEndian(bytes, static_cast<std::uint32_t>(height), 2);
  // The length is given because a literal of zero bytes would otherwise end at its first one.
  bytes += std::string("\0\0\0", 3);
  return bytes;
}

TEST(GifWebpFiles, RefusesBadFilesAndLeavesThePicture) {
  TempDir dir;
  const Surface picture = Colours(40, 30, 100, 5);
  ASSERT_TRUE(SavePictureFile(picture, dir / "good.gif").ok());
  ASSERT_TRUE(SavePictureFile(picture, dir / "good.webp").ok());
  const std::string gif = testing::ReadBytes(dir / "good.gif");
  const std::string webp = testing::ReadBytes(dir / "good.webp");
  struct Case {
    std::string name, bytes, reason;
  };
  // The 8 byte GIF ends after the width, before the height. The huge one declares 400 million
  // pixels in 14 bytes, so its refusal rests on the declared size. In the empty one the trailer
  // ";" follows the header directly. The last case holds sound GIF data under a WebP name.
  const Case cases[] = {
      {"cut.gif", gif.substr(0, gif.size() / 2), "corrupt or truncated"},
      {"header.gif", gif.substr(0, 8), "header is damaged or cut short"},
      {"huge.gif", GifHeader(20000, 20000) + ";", "more than allowed"},
      {"empty.gif", GifHeader(4, 4) + ";", "holds no frame"},
      {"cut.webp", webp.substr(0, webp.size() / 2), "corrupt or truncated"},
      {"header.webp", webp.substr(0, 14), "header is damaged or cut short"},
      {"gif.webp", gif, "holds gif data, not WebP"},
  };
  for (const Case& c : cases) {
    testing::WriteBytes(dir / c.name, c.bytes);
    // A fresh, known picture for each case, so that a load which fails after changing its target
    // is noticed.
    Surface kept = testing::TestPicture();
    const Status status = LoadPictureFile(dir / c.name, kept);
    EXPECT_FALSE(status.ok()) << c.name;
    EXPECT_NE(status.english().find(c.reason), std::string::npos)
        << c.name << ": " << status.english();
    EXPECT_EQ(kept, testing::TestPicture()) << c.name;
  }
}

TEST(GifWebpFiles, RefusesToWriteWhatTheFormatCannotHold) {
  TempDir dir;
  // One colour over the limit, with 400 pixels to hold all 257. The seed matters: a repeated
  // random colour would leave 256, which a GIF can hold.
  const Status many = SavePictureFile(Colours(20, 20, 257, 1), dir / "many.gif");
  EXPECT_NE(many.english().find("a GIF holds at most 256 colours"), std::string::npos)
      << many.english();
  // One pixel over the limit on one side only; a height of 1 keeps the picture small.
  const Status wide = SavePictureFile(Surface(16384, 1), dir / "wide.webp");
  EXPECT_NE(wide.english().find("at most 16383 pixels a side"), std::string::npos)
      << wide.english();
  // Neither a partial picture nor a temporary file may remain after the two refusals.
  EXPECT_TRUE(dir.Names().empty());
}

}  // namespace
}  // namespace tramelle
