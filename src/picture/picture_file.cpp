/*
 * Loads and saves pictures by path, descriptor or memory, choosing the reader or writer by format.
 * Reading by path takes the format from the name, reading a stream takes it from the content, and
 * both end in DecodePicture, which compares the content with the format, runs the reader from
 * kFormats and turns the result as its orientation says. Saving goes through WritePicture into a
 * ByteSink, either by WriteFileSafely or by a memory file copied to the stream. Inner functions
 * return the bare reason, and the outermost ones put in front of it what was being read or saved.
 */
#include "picture/picture_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <new>

#include "base/messages.h"
#include "picture/descriptor.h"
#include "picture/file_bytes.h"
#include "picture/gif_file.h"
#include "picture/internal/picture_formats.h"
#include "picture/orientation.h"
#include "picture/safe_file.h"
#include "picture/webp_file.h"

namespace tramelle {
namespace {

// The dot counts when it lies in the last part of the path: "x/Photo.JPG" gives ".jpg", while
// "a.b/file" has its dot at 1 before the slash at 3 and gives nothing.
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
  // The blank after the digit is required, so that text which merely begins with "P6" is not taken
  // for a picture.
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
  // The explicit length of 4 keeps the zero inside the second prefix; made from the bare literal,
  // the view would end after "MM".
  if (StartsWith(head, "II*\0") || StartsWith(head, std::string_view("MM\0*", 4))) return "tiff";
  // RIFF is a container for other kinds of data too, so the name at offset 8 decides. The size is
  // tested before subspan(8), which needs at least 8 bytes.
  if (StartsWith(head, "RIFF") && head.size() >= 12 && StartsWith(head.subspan(8), "WEBP")) {
    return "webp";
  }
  return {};
}

// One row of the format table. The readers share one signature so that DecodePicture can call them
// alike; the small adapters below fit those that take fewer arguments.
struct FormatInfo {
  PictureFormat format;
  std::string_view content;  // as ContentOf names it
  std::string_view shown_name;
  Status (*read)(ByteSource&, const PictureLimits&, Surface&, PictureExtras&);
};

// BMP and PPM files hold nothing beside their pixels.
Status ReadBmp(ByteSource& source, const PictureLimits& limits, Surface& picture, PictureExtras&) {
  return detail::ReadBmp(source, limits, picture);
}
Status ReadPpm(ByteSource& source, const PictureLimits& limits, Surface& picture, PictureExtras&) {
  return detail::ReadPpm(source, limits, picture);
}
Status ReadGif(ByteSource& source, const PictureLimits& limits, Surface& picture,
               PictureExtras& extras) {
  return detail::ReadGif(source, limits, picture, extras.frame_count);
}
Status ReadWebp(ByteSource& source, const PictureLimits& limits, Surface& picture,
                PictureExtras& extras) {
  return detail::ReadWebp(source, limits, picture, extras.frame_count);
}

// The content names must match ContentOf's strings letter for letter, since they are compared as
// text. A new format needs a row here, an ending in PictureFormatOfName and a case in
// WritePicture.
constexpr std::array<FormatInfo, 6> kFormats = {{
    {PictureFormat::kPng, "png", "PNG", detail::ReadPng},
    {PictureFormat::kJpeg, "jpeg", "JPEG", detail::ReadJpeg},
    {PictureFormat::kBmp, "bmp", "BMP", ReadBmp},
    {PictureFormat::kPpm, "ppm", "PPM", ReadPpm},
    {PictureFormat::kGif, "gif", "GIF", ReadGif},
    {PictureFormat::kWebp, "webp", "WebP", ReadWebp},
}};

const FormatInfo& InfoOf(PictureFormat format) {
  for (const FormatInfo& info : kFormats) {
    if (info.format == format) return info;
  }
  // Reached for a format without a row, which is then treated as PNG, the first row.
  return kFormats[0];
}

std::string OpenFailure(int error_number) {
  return error_number == ENOENT ? "no such file" : SystemReason(error_number);
}

}  // namespace

Status CheckPictureSize(std::int64_t width, std::int64_t height, const PictureLimits& limits) {
  if (width <= 0 || height <= 0) return Status::Error("the picture has no pixels");
  // The edges are compared first, so the product is formed only for sides within max_edge. Sizes
  // equal to a limit pass.
  if (width > limits.max_edge || height > limits.max_edge || width * height > limits.max_pixels) {
    return Status::Error("the picture is " + std::to_string(width) + "x" + std::to_string(height) +
                         " pixels, more than allowed (at most " + std::to_string(limits.max_edge) +
                         " per side and " + std::to_string(limits.max_pixels) + " in all)");
  }
  return Status::Ok();
}

namespace detail {

// The checks use fstat on the open descriptor, not the path, so they hold for the very file that
// is read later even if the name is given to another one meanwhile. The descriptor's ownership
// goes to the result.
StatusOr<OpenedPictureFile> OpenPictureFile(const std::string& path) {
  // Non-blocking, so that a named pipe cannot stall the open; it is refused
  // below like every other file that is not a regular one.
  Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0) return Status::Error(OpenFailure(errno));
  struct stat info {};
  if (fstat(file.get(), &info) != 0) return Status::Error(OpenFailure(errno));
  if (S_ISDIR(info.st_mode)) return Status::Error("it is a folder, not a file");
  if (!S_ISREG(info.st_mode)) return Status::Error("not a regular file");
  if (info.st_size == 0) return Status::Error("the file is empty");
  const std::optional<PictureFormat> format = PictureFormatOfName(path);
  if (!format) {
    return Status::Error(
        "unknown picture type (the name must end in .png, .jpg, .jpeg, .bmp, .ppm, .gif or "
        ".webp)");
  }
  return OpenedPictureFile{std::move(file), info.st_size, *format};
}

}  // namespace detail

// Formats that ContentOf names but kFormats lacks, such as "tiff" or "pgm", give nullopt, as does
// an empty name.
std::optional<PictureFormat> PictureFormatOfContent(std::span<const std::uint8_t> head) {
  const std::string_view content = ContentOf(head);
  for (const FormatInfo& info : kFormats) {
    if (info.content == content) return info.format;
  }
  return std::nullopt;
}

std::optional<PictureFormat> PictureFormatOfName(std::string_view path) {
  const std::string suffix = SuffixOf(path);
  if (suffix == ".png") return PictureFormat::kPng;
  if (suffix == ".jpg" || suffix == ".jpeg") return PictureFormat::kJpeg;
  if (suffix == ".bmp") return PictureFormat::kBmp;
  if (suffix == ".ppm") return PictureFormat::kPpm;
  if (suffix == ".gif") return PictureFormat::kGif;
  if (suffix == ".webp") return PictureFormat::kWebp;
  return std::nullopt;
}

namespace {

// A decoded picture as it is to be used: turned as its orientation says,
// its alpha kept only when asked for.
void Finish(Surface& decoded, PictureExtras& extras) {
  // Dropped before the turn, so that an unwanted plane is not turned for nothing.
  if (!extras.keep_alpha) extras.alpha = {};
  if (!extras.orient || extras.orientation == 1) return;
  // The plane must be turned before the picture: its size is taken from `decoded`, whose width and
  // height are exchanged by orientations 5 to 8.
  if (!extras.alpha.empty()) {
    extras.alpha =
        OrientedPlane(extras.alpha, decoded.width(), decoded.height(), extras.orientation);
  }
  decoded = Oriented(decoded, extras.orientation);
}

}  // namespace

Status DecodePicture(ByteSource& source, PictureFormat format, Surface& picture,
                     const PictureLimits& limits, PictureExtras* extras) {
  // Sixteen bytes are enough for ContentOf, whose longest look, for WebP, ends at byte 12. A
  // shorter file gives a shorter head, hence the use of `got`.
  std::array<std::uint8_t, 16> head{};
  const std::size_t got = source.ReadAt(0, head.data(), head.size());
  const std::string_view content = ContentOf(std::span(head.data(), got));
  const FormatInfo& expected = InfoOf(format);
  if (content.empty()) return Status::Error("not a PNG, JPEG, BMP, PPM, GIF or WebP picture");
  // A GIF named as a PNG is refused here with "the file holds gif data, not PNG". The empty name
  // was dealt with above, so the message has something to tell.
  if (content != expected.content) {
    return Status::Error("the file holds " + std::string(content) + " data, not " +
                         std::string(expected.shown_name));
  }
  // Decoded aside, so that a refusal leaves `picture` and `extras` as they
  // were.
  Surface decoded;
  PictureExtras told;
  // The caller's two wishes go in; the other fields start at their defaults, so nothing left from
  // an earlier picture reaches the reader or the result.
  if (extras != nullptr) {
    told.orient = extras->orient;
    told.keep_alpha = extras->keep_alpha;
  }
  Status status = Status::Ok();
  // Finish is inside the try as well, because turning allocates a second picture.
  try {
    status = expected.read(source, limits, decoded, told);
    if (status.ok() && source.error() == 0) Finish(decoded, told);
  } catch (const std::bad_alloc&) {
    status = Status::Error(detail::kNoMemory);
  }
  // A read that failed is the reason, whatever was made of the bytes that
  // did not come.
  if (source.error() != 0)
    return Status::Error("the file cannot be read: " + SystemReason(source.error()));
  if (!status.ok()) return status;
  picture = std::move(decoded);
  if (extras != nullptr) *extras = std::move(told);
  return status;
}

// The bytes are viewed in place through a local source, so they must stay valid until the call
// returns.
Status DecodePicture(std::span<const std::uint8_t> bytes, PictureFormat format, Surface& picture,
                     const PictureLimits& limits, PictureExtras* extras) {
  ByteSource source(bytes);
  return DecodePicture(source, format, picture, limits, extras);
}

namespace {

Status ReadAll(int fd, Surface& picture, const PictureLimits& limits, PictureExtras* extras) {
  StatusOr<std::vector<std::uint8_t>> bytes = detail::ReadStreamBytes(fd, limits);
  if (!bytes.ok()) return bytes.status();
  // A stream has no name to go by. As the format comes from the content, the comparison in
  // DecodePicture then agrees.
  const std::optional<PictureFormat> format =
      PictureFormatOfContent(std::span(*bytes).first(std::min<std::size_t>(bytes->size(), 16)));
  if (!format) return Status::Error("not a PNG, JPEG, BMP, PPM, GIF or WebP picture");
  return DecodePicture(std::span<const std::uint8_t>(*bytes), *format, picture, limits, extras);
}

Status OpenAndDecode(const std::string& path, Surface& picture, const PictureLimits& limits,
                     PictureExtras* extras) {
  StatusOr<detail::OpenedPictureFile> opened = detail::OpenPictureFile(path);
  if (!opened.ok()) return opened.status();
  // The source gets the bare descriptor number, so `opened`, which owns it, has to outlive the
  // decoding.
  ByteSource source(opened->file.get(), opened->size);
  return DecodePicture(source, opened->format, picture, limits, extras);
}

Status WritePicture(const Surface& picture, PictureFormat format, ByteSink& sink,
                    const SaveOptions& options) {
  // JPEG would fall through to the PNG writer, so callers must refuse it first: SavePictureFile
  // does so through SaveFormatOfName, WritePictureStream by its own test.
  switch (format) {
    case PictureFormat::kPpm:
      return detail::WritePpm(picture, sink);
    case PictureFormat::kBmp:
      return detail::WriteBmp(picture, sink);
    case PictureFormat::kGif:
      return detail::WriteGif(picture, options.palette, sink);
    case PictureFormat::kWebp:
      return detail::WriteWebp(picture, sink);
    case PictureFormat::kPng:
    case PictureFormat::kJpeg:
      break;
  }
  return detail::WritePng(picture, sink, options);
}

}  // namespace

namespace detail {

StatusOr<std::vector<std::uint8_t>> ReadStreamBytes(int fd, const PictureLimits& limits) {
  // No file of a picture within the limits is larger than its pixels at
  // four bytes each, with a generous allowance for headers and chunks.
  const std::int64_t most = 4 * limits.max_pixels + (std::int64_t{64} << 20);
  std::vector<std::uint8_t> bytes;
  std::array<std::uint8_t, 1 << 16> block{};
  for (;;) {
    const ssize_t got = read(fd, block.data(), block.size());
    // A signal interrupted the call before any byte came, so it is simply repeated.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Status::Error(SystemReason(errno));
    if (got == 0) break;
    // Tested before the block is added, so `bytes` does not grow past `most`. With max_pixels at
    // 1,000,000 that is 4,000,000 + 67,108,864 = 71,108,864 bytes.
    if (static_cast<std::int64_t>(bytes.size()) + got > most)
      return Status::Error("more bytes than any picture within the limits");
    bytes.insert(bytes.end(), block.begin(), block.begin() + got);
  }
  if (bytes.empty()) return Status::Error("it is empty");
  return bytes;
}

// Makes the whole output in an anonymous memory file before copying it, so that nothing reaches
// `fd` when `make` or the flush fails. A failure during the copy can still leave a part written.
Status WriteThroughMemory(int fd, const std::function<Status(ByteSink&)>& make) {
  const Descriptor memory(memfd_create("tramelle-picture", MFD_CLOEXEC));
  if (memory.get() < 0) return Status::Error(SystemReason(errno));
  {
    ByteSink sink(memory.get());
    if (Status status = make(sink); !status.ok()) return status;
    // Must come before the size is measured below, or bytes still held by the sink would be
    // missing from the copy.
    if (!sink.Flush()) return Status::Error(sink.error());
  }
  const off_t size = lseek(memory.get(), 0, SEEK_END);
  std::array<std::uint8_t, 1 << 16> block{};
  for (off_t offset = 0; offset < size;) {
    // pread takes its own offset, so the file position left at the end by lseek does not matter.
    const ssize_t got = pread(memory.get(), block.data(), block.size(), offset);
    if (got < 0 && errno == EINTR) continue;
    // No bytes before `size` is reached counts as an input/output error, as errno says nothing
    // then; without this the loop would not end.
    if (got <= 0) return Status::Error("cannot write: " + SystemReason(got < 0 ? errno : EIO));
    // write may take fewer bytes than offered: if it takes 40,000 of 65,536, the next round sends
    // the remaining 25,536.
    for (ssize_t sent = 0; sent < got;) {
      const ssize_t n = write(fd, block.data() + sent, static_cast<std::size_t>(got - sent));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Status::Error("cannot write: " + SystemReason(errno));
      sent += n;
    }
    offset += got;
  }
  return Status::Ok();
}

}  // namespace detail

Status LoadPictureFile(const std::string& path, Surface& picture, const PictureLimits& limits,
                       PictureExtras* extras) {
  Status status = OpenAndDecode(path, picture, limits, extras);
  if (status.ok()) return status;
  return Status::Error("cannot read picture " + Quoted(path) + ": " + status.english());
}

Status ReadPictureStream(int fd, Surface& picture, const PictureLimits& limits,
                         PictureExtras* extras) {
  Status status = ReadAll(fd, picture, limits, extras);
  if (status.ok()) return status;
  return Status::Error("cannot read picture from standard input: " + status.english());
}

std::optional<PictureFormat> SaveFormatOfName(std::string_view path) {
  const std::optional<PictureFormat> format = PictureFormatOfName(path);
  // JPEG has a reader but no writer, so its names are refused for saving.
  if (format == PictureFormat::kJpeg) return std::nullopt;
  return format;
}

Status SavePictureFile(const Surface& picture, const std::string& path,
                       const SaveOptions& options) {
  const std::optional<PictureFormat> format = SaveFormatOfName(path);
  Status status = Status::Ok();
  if (!format) {
    status = Status::Error(
        "unknown picture type (the name must end in .png, .ppm, .bmp, .gif or .webp)");
  } else {
    // Catches what runs out of memory while encoding and turns it into a status like other
    // refusals.
    try {
      status = WriteFileSafely(
          path, [&](ByteSink& sink) { return WritePicture(picture, *format, sink, options); });
    } catch (const std::bad_alloc&) {
      status = Status::Error("not enough memory to save the picture");
    }
  }
  if (status.ok()) return status;
  return Status::Error("cannot save " + Quoted(path) + ": " + status.english());
}

Status WritePictureStream(const Surface& picture, PictureFormat format, int fd,
                          const SaveOptions& options) {
  Status status = Status::Ok();
  // Refused here, since WritePicture would otherwise put PNG data into the stream.
  if (format == PictureFormat::kJpeg) {
    status = Status::Error("JPEG pictures are only read");
  } else {
    status = detail::WriteThroughMemory(
        fd, [&](ByteSink& sink) { return WritePicture(picture, format, sink, options); });
  }
  if (status.ok()) return status;
  return Status::Error("cannot save to standard output: " + status.english());
}

}  // namespace tramelle
