#include "cli/image_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <array>
#include <bit>
#include <cerrno>
#include <span>
#include <vector>

#include "cli/messages.h"
#include "cli/safe_file.h"

namespace tramelle::cli {
namespace {

// The reader's own limit on one picture's memory, in megabytes: room for the
// largest accepted picture at 8 bytes per pixel, as 16-bit PNGs decode.
constexpr int kDecoderMegabytes = static_cast<int>((kMaxPicturePixels * 8 + (1 << 20) - 1) >> 20);

// Pictures in other formats are turned into 32-bit colour a band of rows at
// a time, so that no second whole-picture copy is ever made.
constexpr int kBandRows = 64;

struct FormatInfo {
  PictureFormat format;
  const char* qt_name;     // the reader's and writer's name of the format
  const char* shown_name;  // for messages
};

constexpr std::array<FormatInfo, 4> kFormats = {{
    {PictureFormat::kPng, "png", "PNG"},
    {PictureFormat::kJpeg, "jpeg", "JPEG"},
    {PictureFormat::kBmp, "bmp", "BMP"},
    {PictureFormat::kPpm, "ppm", "PPM"},
}};

const FormatInfo& InfoOf(PictureFormat format) {
  for (const FormatInfo& info : kFormats) {
    if (info.format == format) return info;
  }
  return kFormats[0];
}

std::string SuffixOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  if (dot == path.npos || (slash != path.npos && dot < slash)) return {};
  return Lowercased(path.substr(dot));
}

LoadedPicture Failure(std::string reason) { return {std::nullopt, std::move(reason)}; }

// Qt's messages while one picture is decoded. Qt reports a JPEG that ends
// early only as a warning, with the missing part filled in; such a picture
// must count as broken, not as read.
class DecoderWarnings {
 public:
  DecoderWarnings() : previous_(qInstallMessageHandler(&DecoderWarnings::Collect)) {
    collected().clear();
  }
  ~DecoderWarnings() { qInstallMessageHandler(previous_); }
  DecoderWarnings(const DecoderWarnings&) = delete;
  DecoderWarnings& operator=(const DecoderWarnings&) = delete;

  bool DataEndedEarlyOrCorrupt() const {
    for (const std::string& text : collected()) {
      const std::string lower = Lowercased(text);
      if (lower.find("premature end") != lower.npos) return true;
      if (lower.find("corrupt jpeg data") != lower.npos &&
          lower.find("extraneous bytes") == lower.npos) {
        return true;
      }
    }
    return false;
  }

  bool RejectedForSize() const {
    for (const std::string& text : collected()) {
      if (text.find("allocation limit") != text.npos) return true;
    }
    return false;
  }

 private:
  static std::vector<std::string>& collected() {
    static std::vector<std::string> texts;
    return texts;
  }
  // The readers' complaints are summed up in the caller's own message, so
  // they are kept off the terminal.
  static void Collect(QtMsgType, const QMessageLogContext&, const QString& text) {
    collected().push_back(text.toStdString());
  }

  QtMessageHandler previous_;
};

std::uint32_t ReadLe32(const QByteArray& bytes, int offset) {
  const auto byte = [&](int i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset + i]));
  };
  return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
}

std::uint32_t ReadLe16(const QByteArray& bytes, int offset) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset + 1])) << 8;
}

// Qt reads an uncompressed BMP that ends early without complaint and leaves
// the missing rows undefined, so the file's length is checked against what
// its header promises.
bool BmpEndsEarly(QIODevice& device) {
  const qint64 position = device.pos();
  device.seek(0);
  const QByteArray head = device.peek(34);
  device.seek(position);
  if (head.size() < 30) return false;  // the reader refuses it
  const std::uint32_t pixel_offset = ReadLe32(head, 10);
  const std::uint32_t header_size = ReadLe32(head, 14);
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::uint32_t bits = 0;
  std::uint32_t compression = 0;
  if (header_size == 12) {
    width = ReadLe16(head, 18);  // the old OS/2 header: unsigned 16-bit extents
    height = ReadLe16(head, 20);
    bits = ReadLe16(head, 24);
  } else {
    if (head.size() < 34) return false;
    width = static_cast<std::int32_t>(ReadLe32(head, 18));
    height = static_cast<std::int32_t>(ReadLe32(head, 22));
    bits = ReadLe16(head, 28);
    compression = ReadLe32(head, 30);
  }
  constexpr std::uint32_t kRgb = 0, kBitFields = 3, kAlphaBitFields = 6;
  if (compression != kRgb && compression != kBitFields && compression != kAlphaBitFields)
    return false;
  if (width <= 0 || height == 0 || bits == 0 || bits > 64)
    return false;  // the reader refuses these
  const std::int64_t row_bytes = (width * bits + 31) / 32 * 4;
  const std::int64_t rows = height < 0 ? -height : height;
  const std::int64_t available = device.size() - static_cast<std::int64_t>(pixel_offset);
  // row_bytes * rows > available, without the product.
  return available < 0 || row_bytes > available / rows;
}

std::uint32_t ReadBe32(const QByteArray& bytes, int offset) {
  const auto byte = [&](int i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset + i]));
  };
  return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

// libpng takes the memory a chunk declares before it reads the chunk, so a
// few bytes could ask for gigabytes: every chunk up to the closing IEND must
// lie within the file. Each step moves on by at least one chunk header.
bool PngEndsEarly(QIODevice& device) {
  constexpr qint64 kSignatureSize = 8;
  constexpr qint64 kChunkOverhead = 12;  // length, type, CRC
  const qint64 position = device.pos();
  const qint64 size = device.size();
  bool ends_early = true;
  for (qint64 offset = kSignatureSize; offset + kChunkOverhead <= size;) {
    if (!device.seek(offset)) break;
    const QByteArray header = device.read(8);
    if (header.size() < 8) break;
    const qint64 length = ReadBe32(header, 0);
    if (length > size - offset - kChunkOverhead) break;
    if (header.mid(4, 4) == "IEND") {
      ends_early = false;
      break;
    }
    offset += kChunkOverhead + length;
  }
  device.seek(position);
  return ends_early;
}

std::string SizeText(QSize size) {
  return std::to_string(size.width()) + "x" + std::to_string(size.height());
}

std::string CheckSize(QSize size, const PictureLimits& limits) {
  if (!size.isValid()) return "the picture's header is damaged or cut short";
  if (size.isEmpty()) return "the picture has no pixels";
  const std::int64_t pixels = static_cast<std::int64_t>(size.width()) * size.height();
  if (size.width() > limits.max_edge || size.height() > limits.max_edge ||
      pixels > limits.max_pixels) {
    return "the picture is " + SizeText(size) + " pixels, more than allowed (at most " +
           std::to_string(limits.max_edge) + " per side and " + std::to_string(limits.max_pixels) +
           " in all)";
  }
  return {};
}

std::string ReadFailure(const QImageReader& reader, const DecoderWarnings& warnings) {
  if (warnings.RejectedForSize()) return "the picture is too large to decode";
  switch (reader.error()) {
    case QImageReader::DeviceError:
      return "the file cannot be read";
    case QImageReader::InvalidDataError:
      return "the picture data is corrupt or truncated";
    case QImageReader::UnsupportedFormatError:
      return "the picture uses a variant of its format that cannot be read";
    default:
      return "the picture cannot be decoded";
  }
}

// A straight-alpha pixel laid over white; opaque pixels keep their colour.
ColourWord OverWhite(QRgb pixel) {
  const int alpha = qAlpha(pixel);
  const auto blend = [alpha](int c) { return (c * alpha + 255 * (255 - alpha) + 127) / 255; };
  return PackColour(blend(qRed(pixel)), blend(qGreen(pixel)), blend(qBlue(pixel)));
}

// Rows [0, rows) of a 32-bit `band` become rows [first_row, first_row + rows).
void CopyBand(const QImage& band, int rows, int first_row, Surface& picture) {
  for (int j = 0; j < rows; ++j) {
    const auto* in = reinterpret_cast<const QRgb*>(band.constScanLine(j));
    auto out = picture.Row(first_row + j);
    for (std::size_t x = 0; x < out.size(); ++x) out[x] = OverWhite(in[x]);
  }
}

Surface ToSurface(const QImage& image) {
  Surface picture(image.width(), image.height());
  const QImage::Format format = image.format();
  const bool direct = format == QImage::Format_RGB32 || format == QImage::Format_ARGB32;
  for (int y = 0; y < image.height(); y += kBandRows) {
    const int rows = std::min(kBandRows, image.height() - y);
    // A view of the rows in place, no copy.
    QImage band(image.constScanLine(y), image.width(), rows, image.bytesPerLine(), format);
    if (direct) {
      CopyBand(band, rows, y, picture);
      continue;
    }
    if (image.colorCount() > 0) band.setColorTable(image.colorTable());
    CopyBand(band.convertToFormat(QImage::Format_ARGB32), rows, y, picture);
  }
  return picture;
}

std::string OpenFailure(int error_number) {
  return error_number == ENOENT ? "no such file" : SystemReason(error_number);
}

std::string WriteFailure(const QIODevice& device) {
  return "cannot write: " + Lowercased(device.errorString().toStdString());
}

bool WriteAll(QIODevice& device, const char* bytes, std::size_t size) {
  return device.write(bytes, static_cast<qint64>(size)) == static_cast<qint64>(size);
}

// The three colour bytes of each pixel, red first (PPM) or blue first (BMP).
void PackRow(std::span<const ColourWord> in, bool blue_first, std::vector<char>& row) {
  for (std::size_t x = 0; x < in.size(); ++x) {
    row[3 * x] = static_cast<char>(blue_first ? BlueOf(in[x]) : RedOf(in[x]));
    row[3 * x + 1] = static_cast<char>(GreenOf(in[x]));
    row[3 * x + 2] = static_cast<char>(blue_first ? RedOf(in[x]) : BlueOf(in[x]));
  }
}

// Binary P6 with 8-bit channels, one row at a time.
std::string WritePpm(const Surface& picture, QIODevice& device) {
  const std::string header =
      "P6\n" + std::to_string(picture.width()) + " " + std::to_string(picture.height()) + "\n255\n";
  if (!WriteAll(device, header.data(), header.size())) return WriteFailure(device);
  std::vector<char> row(3 * static_cast<std::size_t>(picture.width()));
  for (int y = 0; y < picture.height(); ++y) {
    PackRow(picture.Row(y), false, row);
    if (!WriteAll(device, row.data(), row.size())) return WriteFailure(device);
  }
  return {};
}

void PutLe(std::vector<char>& bytes, std::size_t offset, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i)
    bytes[offset + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
}

// An uncompressed 24-bit bitmap, rows from the bottom up, one row at a time.
// Written here rather than by Qt, whose writer first copies the whole picture.
std::string WriteBmp(const Surface& picture, QIODevice& device) {
  constexpr std::uint32_t kHeadersSize = 14 + 40;
  constexpr std::uint32_t kPixelsPerMetre = 11811;  // 300 dpi
  const std::size_t row_size = (3 * static_cast<std::size_t>(picture.width()) + 3) / 4 * 4;
  const std::uint64_t data_size =
      static_cast<std::uint64_t>(row_size) * static_cast<std::uint64_t>(picture.height());
  if (kHeadersSize + data_size > 0xFFFFFFFFu) return "the picture is too large for a BMP file";
  std::vector<char> header(kHeadersSize, 0);
  header[0] = 'B';
  header[1] = 'M';
  PutLe(header, 2, static_cast<std::uint32_t>(kHeadersSize + data_size), 4);
  PutLe(header, 10, kHeadersSize, 4);
  PutLe(header, 14, 40, 4);
  PutLe(header, 18, static_cast<std::uint32_t>(picture.width()), 4);
  PutLe(header, 22, static_cast<std::uint32_t>(picture.height()), 4);
  PutLe(header, 26, 1, 2);   // planes
  PutLe(header, 28, 24, 2);  // bits per pixel; compression 0 stays
  PutLe(header, 34, static_cast<std::uint32_t>(data_size), 4);
  PutLe(header, 38, kPixelsPerMetre, 4);
  PutLe(header, 42, kPixelsPerMetre, 4);
  if (!WriteAll(device, header.data(), header.size())) return WriteFailure(device);
  std::vector<char> row(row_size, 0);
  for (int y = picture.height() - 1; y >= 0; --y) {
    PackRow(picture.Row(y), true, row);
    if (!WriteAll(device, row.data(), row.size())) return WriteFailure(device);
  }
  return {};
}

// The surface's own memory seen as an image: a colour word 0x00BBGGRR lies
// in memory as the bytes R, G, B, 0, which is Qt's RGBX8888 layout.
std::string WritePng(const Surface& picture, QIODevice& device) {
  static_assert(std::endian::native == std::endian::little,
                "colour words are read as R, G, B bytes");
  const QImage image(reinterpret_cast<const uchar*>(picture.Pixels().data()), picture.width(),
                     picture.height(), 4 * static_cast<qsizetype>(picture.width()),
                     QImage::Format_RGBX8888);
  QImageWriter writer(&device, "png");
  // On failure the writer's own text says only "unknown error"; the device
  // knows why.
  return writer.write(image) ? std::string() : WriteFailure(device);
}

}  // namespace

std::optional<PictureFormat> PictureFormatOfName(std::string_view path) {
  const std::string suffix = SuffixOf(path);
  if (suffix == ".png") return PictureFormat::kPng;
  if (suffix == ".jpg" || suffix == ".jpeg") return PictureFormat::kJpeg;
  if (suffix == ".bmp") return PictureFormat::kBmp;
  if (suffix == ".ppm") return PictureFormat::kPpm;
  return std::nullopt;
}

LoadedPicture DecodePicture(QIODevice& device, PictureFormat format, const PictureLimits& limits) {
  const DecoderWarnings warnings;
  const FormatInfo& expected = InfoOf(format);
  const QByteArray content = QImageReader::imageFormat(&device);
  if (content.isEmpty()) return Failure("not a PNG, JPEG, BMP or PPM picture");
  if (content != expected.qt_name) {
    return Failure("the file holds " + Lowercased(content.toStdString()) + " data, not " +
                   expected.shown_name);
  }
  // Before the reader looks at the header, which reads the chunks ahead of
  // the pixel data.
  if (format == PictureFormat::kPng && PngEndsEarly(device)) {
    return Failure("the file is truncated or its chunks are damaged");
  }
  QImageReader reader(&device, expected.qt_name);
  reader.setDecideFormatFromContent(false);
  if (std::string error = CheckSize(reader.size(), limits); !error.empty()) return Failure(error);
  if (format == PictureFormat::kBmp && BmpEndsEarly(device))
    return Failure("the file is truncated");

  QImageReader::setAllocationLimit(kDecoderMegabytes);
  QImage image;
  if (!reader.read(&image)) return Failure(ReadFailure(reader, warnings));
  if (warnings.DataEndedEarlyOrCorrupt())
    return Failure("the picture data is corrupt or truncated");
  if (std::string error = CheckSize(image.size(), limits); !error.empty()) return Failure(error);
  return {ToSurface(image), {}};
}

LoadedPicture LoadPictureFile(const std::string& path, const PictureLimits& limits) {
  // Non-blocking, so that a named pipe cannot stall the open; it is refused
  // below like every other file that is not a regular one.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Failure(OpenFailure(errno));
  QFile file;
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    close(fd);
    return Failure("the file cannot be opened");
  }
  struct stat info {};
  if (fstat(fd, &info) != 0) return Failure(OpenFailure(errno));
  if (S_ISDIR(info.st_mode)) return Failure("it is a folder, not a file");
  if (!S_ISREG(info.st_mode)) return Failure("not a regular file");
  if (info.st_size == 0) return Failure("the file is empty");
  const std::optional<PictureFormat> format = PictureFormatOfName(path);
  if (!format)
    return Failure("unknown picture type (the name must end in .png, .jpg, .jpeg, .bmp or .ppm)");
  return DecodePicture(file, *format, limits);
}

std::string SavePictureFile(const Surface& picture, const std::string& path) {
  const std::string suffix = SuffixOf(path);
  if (suffix != ".png" && suffix != ".ppm" && suffix != ".bmp") {
    return "unknown picture type (the name must end in .png, .ppm or .bmp)";
  }
  return WriteFileSafely(path, [&](QIODevice& device) {
    if (suffix == ".ppm") return WritePpm(picture, device);
    if (suffix == ".bmp") return WriteBmp(picture, device);
    return WritePng(picture, device);
  });
}

}  // namespace tramelle::cli
