#include "picture/row_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/messages.h"
#include "picture/file_bytes.h"
#include "picture/picture_formats.h"

namespace tramelle {
namespace {

Status CannotRead(const ByteSource& source) {
  return Status::Error("the file cannot be read: " + SystemReason(source.error()));
}

// Rows at fixed places in the file, each read where it lies.
class StoredRowReader final : public RowReader {
 public:
  StoredRowReader(const ByteSource& source, detail::StoredRowPicture picture)
      : source_(source), picture_(std::move(picture)) {
    SetExtents(static_cast<int>(picture_.width), static_cast<int>(picture_.height));
  }

  bool AnyOrder() const override { return true; }

  Status ReadRows(int first_row, int count, std::span<ColourWord> out) override {
    const detail::StoredRows& rows = picture_.rows;
    const std::size_t bytes = static_cast<std::size_t>(count) * rows.row_bytes;
    std::vector<std::uint8_t> block(bytes);
    // Picture rows first_row.. are stored together, in reverse when the file
    // keeps them bottom up.
    const int first_stored = rows.bottom_up ? height() - (first_row + count) : first_row;
    const std::int64_t offset = rows.offset + static_cast<std::int64_t>(first_stored) *
                                                  static_cast<std::int64_t>(rows.row_bytes);
    if (source_.ReadAt(offset, block.data(), bytes) != bytes)
      return Status::Error("the file is truncated");
    const auto width = static_cast<std::size_t>(this->width());
    for (int k = 0; k < count; ++k) {
      const int row = rows.bottom_up ? count - 1 - k : k;
      picture_.convert(block.data() + static_cast<std::size_t>(k) * rows.row_bytes,
                       out.subspan(static_cast<std::size_t>(row) * width, width));
    }
    return Status::Ok();
  }

 private:
  const ByteSource& source_;
  detail::StoredRowPicture picture_;
};

// The open file, its bytes and the format's reader of them.
class FileRowReader final : public RowReader {
 public:
  FileRowReader(int fd, std::int64_t size) : fd_(fd), source_(fd, size) {}
  ~FileRowReader() override {
    reader_.reset();
    close(fd_);
  }

  ByteSource& source() { return source_; }
  void Hold(std::unique_ptr<RowReader> reader) {
    SetExtents(reader->width(), reader->height());
    SetTags(reader->orientation(), reader->colour_profile());
    reader_ = std::move(reader);
  }

  bool AnyOrder() const override { return reader_->AnyOrder(); }

  Status ReadRows(int first_row, int count, std::span<ColourWord> out) override {
    Status status = reader_->ReadRows(first_row, count, out);
    // A read that failed is the reason, whatever the decoder made of it.
    if (source_.error() != 0) return CannotRead(source_);
    return status;
  }

 private:
  int fd_;
  ByteSource source_;
  std::unique_ptr<RowReader> reader_;
};

bool StartsWith(std::span<const std::uint8_t> bytes, std::string_view prefix) {
  if (bytes.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (bytes[i] != static_cast<std::uint8_t>(prefix[i])) return false;
  }
  return true;
}

// Whether the first bytes are those of `format`, as LoadPictureFile would
// read it; the plain PPM, which has no stored rows, is left to it.
bool HoldsFormat(std::span<const std::uint8_t> head, PictureFormat format) {
  switch (format) {
    case PictureFormat::kPng:
      return StartsWith(head, "\x89PNG\r\n\x1A\n");
    case PictureFormat::kJpeg:
      return StartsWith(head, "\xFF\xD8\xFF");
    case PictureFormat::kBmp:
      return StartsWith(head, "BM");
    case PictureFormat::kPpm:
      return StartsWith(head, "P6") && head.size() >= 3 &&
             std::string_view(" \t\n\r\v\f").find(static_cast<char>(head[2])) !=
                 std::string_view::npos;
    case PictureFormat::kGif:  // read whole
    case PictureFormat::kWebp:
      return false;
  }
  return false;
}

OpenedRows OpenStored(ByteSource& source, PictureFormat format) {
  detail::StoredRowPicture picture;
  Status status = format == PictureFormat::kBmp ? detail::OpenBmpRows(source, picture)
                                                : detail::OpenPpmRows(source, picture);
  if (!status.ok()) return {nullptr, std::move(status)};
  if (!picture.convert) return {};
  return {std::make_unique<StoredRowReader>(source, std::move(picture))};
}

}  // namespace

OpenedRows OpenRowReader(const std::string& path) {
  const std::optional<PictureFormat> format = PictureFormatOfName(path);
  if (!format) return {};
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0) {
    close(fd);
    return {};
  }
  auto file = std::make_unique<FileRowReader>(fd, info.st_size);
  ByteSource& source = file->source();
  std::array<std::uint8_t, 8> head{};
  const std::size_t got = source.ReadAt(0, head.data(), head.size());
  if (!HoldsFormat(std::span(head.data(), got), *format)) return {};
  OpenedRows opened;
  switch (*format) {
    case PictureFormat::kPng:
      opened = detail::OpenPngRows(source);
      break;
    case PictureFormat::kJpeg:
      opened = detail::OpenJpegRows(source);
      break;
    case PictureFormat::kBmp:
    case PictureFormat::kPpm:
      opened = OpenStored(source, *format);
      break;
    case PictureFormat::kGif:
    case PictureFormat::kWebp:
      break;
  }
  if (source.error() != 0) return {nullptr, CannotRead(source)};
  if (!opened.reader) return opened;
  file->Hold(std::move(opened.reader));
  return {std::move(file)};
}

}  // namespace tramelle
