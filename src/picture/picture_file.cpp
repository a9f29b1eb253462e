#include "picture/picture_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <new>

#include "base/messages.h"
#include "picture/file_bytes.h"
#include "picture/picture_formats.h"
#include "picture/safe_file.h"

namespace tramelle {
namespace {

std::string SuffixOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  if (dot == path.npos || (slash != path.npos && dot < slash)) return {};
  return Lowercased(path.substr(dot));
}

bool StartsWith(std::span<const std::uint8_t> bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), bytes.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

bool IsBlank(std::uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// What a file holds by its first bytes, in lowercase; empty when it is no
// picture known here. Pictures of formats that are not read are named too,
// for the message.
std::string_view ContentOf(std::span<const std::uint8_t> head) {
  if (StartsWith(head, "\x89PNG\r\n\x1A\n")) return "png";
  if (StartsWith(head, "\xFF\xD8\xFF")) return "jpeg";
  if (StartsWith(head, "BM")) return "bmp";
  if (head.size() >= 3 && head[0] == 'P' && IsBlank(head[2])) {
    switch (head[1]) {
      case '1':
      case '4':
        return "pbm";
      case '2':
      case '5':
        return "pgm";
      case '3':
      case '6':
        return "ppm";
      default:
        break;
    }
  }
  if (StartsWith(head, "GIF87a") || StartsWith(head, "GIF89a")) return "gif";
  if (StartsWith(head, "II*\0") || StartsWith(head, std::string_view("MM\0*", 4))) return "tiff";
  if (StartsWith(head, "RIFF") && head.size() >= 12 && StartsWith(head.subspan(8), "WEBP")) {
    return "webp";
  }
  return {};
}

struct FormatInfo {
  PictureFormat format;
  std::string_view content;  // as ContentOf names it
  std::string_view shown_name;
  Status (*read)(ByteSource&, const PictureLimits&, Surface&);
};

constexpr std::array<FormatInfo, 4> kFormats = {{
    {PictureFormat::kPng, "png", "PNG", detail::ReadPng},
    {PictureFormat::kJpeg, "jpeg", "JPEG", detail::ReadJpeg},
    {PictureFormat::kBmp, "bmp", "BMP", detail::ReadBmp},
    {PictureFormat::kPpm, "ppm", "PPM", detail::ReadPpm},
}};

const FormatInfo& InfoOf(PictureFormat format) {
  for (const FormatInfo& info : kFormats) {
    if (info.format == format) return info;
  }
  return kFormats[0];
}

std::string OpenFailure(int error_number) {
  return error_number == ENOENT ? "no such file" : SystemReason(error_number);
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

namespace detail {

Status CheckPictureSize(std::int64_t width, std::int64_t height, const PictureLimits& limits) {
  if (width <= 0 || height <= 0) return Status::Error("the picture has no pixels");
  if (width > limits.max_edge || height > limits.max_edge || width * height > limits.max_pixels) {
    return Status::Error("the picture is " + std::to_string(width) + "x" + std::to_string(height) +
                         " pixels, more than allowed (at most " + std::to_string(limits.max_edge) +
                         " per side and " + std::to_string(limits.max_pixels) + " in all)");
  }
  return Status::Ok();
}

}  // namespace detail

std::optional<PictureFormat> PictureFormatOfName(std::string_view path) {
  const std::string suffix = SuffixOf(path);
  if (suffix == ".png") return PictureFormat::kPng;
  if (suffix == ".jpg" || suffix == ".jpeg") return PictureFormat::kJpeg;
  if (suffix == ".bmp") return PictureFormat::kBmp;
  if (suffix == ".ppm") return PictureFormat::kPpm;
  return std::nullopt;
}

Status DecodePicture(ByteSource& source, PictureFormat format, Surface& picture,
                     const PictureLimits& limits) {
  std::array<std::uint8_t, 16> head{};
  const std::size_t got = source.ReadAt(0, head.data(), head.size());
  const std::string_view content = ContentOf(std::span(head.data(), got));
  const FormatInfo& expected = InfoOf(format);
  if (content.empty()) return Status::Error("not a PNG, JPEG, BMP or PPM picture");
  if (content != expected.content) {
    return Status::Error("the file holds " + std::string(content) + " data, not " +
                         std::string(expected.shown_name));
  }
  // Decoded aside, so that a refusal leaves `picture` as it was.
  Surface decoded;
  Status status = Status::Ok();
  try {
    status = expected.read(source, limits, decoded);
  } catch (const std::bad_alloc&) {
    status = Status::Error(detail::kNoMemory);
  }
  // A read that failed is the reason, whatever was made of the bytes that
  // did not come.
  if (source.error() != 0)
    return Status::Error("the file cannot be read: " + SystemReason(source.error()));
  if (status.ok()) picture = std::move(decoded);
  return status;
}

Status DecodePicture(std::span<const std::uint8_t> bytes, PictureFormat format, Surface& picture,
                     const PictureLimits& limits) {
  ByteSource source(bytes);
  return DecodePicture(source, format, picture, limits);
}

namespace {

Status OpenAndDecode(const std::string& path, Surface& picture, const PictureLimits& limits) {
  // Non-blocking, so that a named pipe cannot stall the open; it is refused
  // below like every other file that is not a regular one.
  const Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0) return Status::Error(OpenFailure(errno));
  struct stat info {};
  if (fstat(file.get(), &info) != 0) return Status::Error(OpenFailure(errno));
  if (S_ISDIR(info.st_mode)) return Status::Error("it is a folder, not a file");
  if (!S_ISREG(info.st_mode)) return Status::Error("not a regular file");
  if (info.st_size == 0) return Status::Error("the file is empty");
  const std::optional<PictureFormat> format = PictureFormatOfName(path);
  if (!format) {
    return Status::Error(
        "unknown picture type (the name must end in .png, .jpg, .jpeg, .bmp or .ppm)");
  }
  ByteSource source(file.get(), info.st_size);
  return DecodePicture(source, *format, picture, limits);
}

}  // namespace

Status LoadPictureFile(const std::string& path, Surface& picture, const PictureLimits& limits) {
  Status status = OpenAndDecode(path, picture, limits);
  if (status.ok()) return status;
  return Status::Error("cannot read picture " + Quoted(path) + ": " + status.english());
}

Status SavePictureFile(const Surface& picture, const std::string& path) {
  const std::string suffix = SuffixOf(path);
  Status status = Status::Ok();
  if (suffix != ".png" && suffix != ".ppm" && suffix != ".bmp") {
    status = Status::Error("unknown picture type (the name must end in .png, .ppm or .bmp)");
  } else {
    try {
      status = WriteFileSafely(path, [&](ByteSink& sink) {
        if (suffix == ".ppm") return detail::WritePpm(picture, sink);
        if (suffix == ".bmp") return detail::WriteBmp(picture, sink);
        return detail::WritePng(picture, sink);
      });
    } catch (const std::bad_alloc&) {
      status = Status::Error("not enough memory to save the picture");
    }
  }
  if (status.ok()) return status;
  return Status::Error("cannot save " + Quoted(path) + ": " + status.english());
}

}  // namespace tramelle
