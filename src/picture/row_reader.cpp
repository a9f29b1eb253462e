#include "picture/row_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "base/messages.h"
#include "picture/file_bytes.h"
#include "picture/internal/picture_formats.h"
#include "picture/orientation.h"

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
    // Kept for the thread's next rows: fresh memory costs a fault a page.
    thread_local std::vector<std::uint8_t> block;
    block.resize(bytes);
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

// A picture decoded whole at the opening, its rows handed out from memory.
class HeldRowReader final : public RowReader {
 public:
  HeldRowReader(Surface picture, const PictureExtras& extras) : picture_(std::move(picture)) {
    SetExtents(picture_.width(), picture_.height());
    SetTags(extras.orientation, extras.colour_profile);
  }

  bool AnyOrder() const override { return true; }
  bool HoldsPicture() const override { return true; }

  Status ReadRows(int first_row, int count, std::span<ColourWord> out) override {
    const auto width = static_cast<std::size_t>(picture_.width());
    const std::span<const ColourWord> rows = std::as_const(picture_).Pixels().subspan(
        static_cast<std::size_t>(first_row) * width, static_cast<std::size_t>(count) * width);
    std::copy(rows.begin(), rows.end(), out.begin());
    return Status::Ok();
  }

 private:
  Surface picture_;
};

// Rows from a decoder that hands them out in order from the top; rewound by
// a new decoder of the same bytes.
class DecodedRowReader final : public RowReader {
 public:
  using Open = StatusOr<std::unique_ptr<RowReader>> (*)(ByteSource&, const detail::RowOpening&);

  DecodedRowReader(ByteSource& source, Open open, std::unique_ptr<RowReader> decoder)
      : source_(source), open_(open), decoder_(std::move(decoder)) {
    SetExtents(decoder_->width(), decoder_->height());
    SetTags(decoder_->orientation(), decoder_->colour_profile());
  }

  bool AnyOrder() const override { return false; }

  Status ReadRows(int first_row, int count, std::span<ColourWord> out) override {
    read_any_ = true;
    return decoder_->ReadRows(first_row, count, out);
  }

  Status Rewind() override {
    if (!read_any_) return Status::Ok();
    decoder_.reset();
    StatusOr<std::unique_ptr<RowReader>> again = open_(source_, {.orient = false});
    if (!again.ok()) return again.status();
    if ((*again)->HoldsPicture() || (*again)->width() != width() || (*again)->height() != height())
      return Status::Error("the file changed while it was read");
    decoder_ = std::move(again).value();
    read_any_ = false;
    return Status::Ok();
  }

 private:
  ByteSource& source_;
  Open open_;
  std::unique_ptr<RowReader> decoder_;
  bool read_any_ = false;
};

// What tells that a file's content changed: its size and the time of its
// last change.
struct FileVersion {
  std::int64_t size = 0;
  timespec modified{};

  static FileVersion Of(const struct stat& info) { return {info.st_size, info.st_mtim}; }
  bool operator==(const FileVersion& other) const {
    return size == other.size && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec;
  }
};

// The open file, its bytes and the format's reader of them. The file stays
// open for the reader's life, so that a file put in its place by name is
// never read instead.
class FileRowReader final : public RowReader {
 public:
  FileRowReader(Descriptor file, std::int64_t size)
      : file_(std::move(file)), source_(file_.get(), size), version_(VersionNow()) {}

  ByteSource& source() { return source_; }
  void Hold(std::unique_ptr<RowReader> reader) {
    SetExtents(reader->width(), reader->height());
    SetTags(reader->orientation(), reader->colour_profile());
    reader_ = std::move(reader);
  }

  bool AnyOrder() const override { return reader_->AnyOrder(); }
  bool HoldsPicture() const override { return reader_->HoldsPicture(); }

  Status ReadRows(int first_row, int count, std::span<ColourWord> out) override {
    Status status = reader_->ReadRows(first_row, count, out);
    // A read that failed is the reason, whatever the decoder made of it.
    if (source_.error() != 0) return CannotRead(source_);
    return status;
  }

  Status Rewind() override {
    if (VersionNow() != version_) return Status::Error("the file changed while it was read");
    Status status = reader_->Rewind();
    if (source_.error() != 0) return CannotRead(source_);
    return status;
  }

 private:
  FileVersion VersionNow() const {
    struct stat info {};
    if (fstat(file_.get(), &info) != 0) return {};
    return FileVersion::Of(info);
  }

  Descriptor file_;
  ByteSource source_;
  FileVersion version_;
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

StatusOr<std::unique_ptr<RowReader>> OpenStored(ByteSource& source, PictureFormat format,
                                                const detail::RowOpening& how) {
  StatusOr<detail::StoredRowPicture> picture =
      format == PictureFormat::kBmp ? detail::OpenBmpRows(source) : detail::OpenPpmRows(source);
  if (!picture.ok()) return picture.status();
  if (!picture->convert) return detail::HoldWholePicture(source, format, how);  // plain PPM
  return std::unique_ptr<RowReader>(
      std::make_unique<StoredRowReader>(source, std::move(picture).value()));
}

// The reader of rows as they are stored or decoded where the file allows,
// else of the picture held whole.
StatusOr<std::unique_ptr<RowReader>> OpenRows(ByteSource& source, PictureFormat format,
                                              const detail::RowOpening& how) {
  std::array<std::uint8_t, 8> head{};
  const std::size_t got = source.ReadAt(0, head.data(), head.size());
  // Another format than the name says: refused by the whole reader, which
  // says what the file holds.
  if (!HoldsFormat(std::span(head.data(), got), format))
    return detail::HoldWholePicture(source, format, how);
  if (format == PictureFormat::kBmp || format == PictureFormat::kPpm)
    return OpenStored(source, format, how);
  const DecodedRowReader::Open open =
      format == PictureFormat::kPng ? detail::OpenPngRows : detail::OpenJpegRows;
  StatusOr<std::unique_ptr<RowReader>> decoder = open(source, how);
  if (!decoder.ok() || (*decoder)->HoldsPicture()) return decoder;
  return std::unique_ptr<RowReader>(
      std::make_unique<DecodedRowReader>(source, open, std::move(decoder).value()));
}

}  // namespace

StatusOr<std::unique_ptr<RowReader>> OpenRowReader(const std::string& path,
                                                   const RowReadOptions& options) {
  StatusOr<detail::OpenedPictureFile> opened = detail::OpenPictureFile(path);
  if (!opened.ok()) return opened.status();
  const PictureFormat format = opened->format;
  auto file = std::make_unique<FileRowReader>(std::move(opened->file), opened->size);
  ByteSource& source = file->source();
  StatusOr<std::unique_ptr<RowReader>> rows = OpenRows(source, format, {.orient = options.orient});
  if (source.error() != 0) return CannotRead(source);
  if (!rows.ok()) return rows.status();
  // Turning a picture needs all of it.
  if (options.orient && !(*rows)->HoldsPicture() && KnownOrientation((*rows)->orientation()) != 1) {
    rows = detail::HoldWholePicture(source, format, {});
    if (!rows.ok()) return rows.status();
  }
  file->Hold(std::move(rows).value());
  return std::unique_ptr<RowReader>(std::move(file));
}

StatusOr<RowsAhead> ReadRowsAhead(const std::string& path) {
  StatusOr<detail::OpenedPictureFile> opened = detail::OpenPictureFile(path);
  if (!opened.ok()) return opened.status();
  ByteSource source(opened->file.get(), opened->size);
  StatusOr<std::unique_ptr<RowReader>> rows =
      OpenRows(source, opened->format, {.orient = false, .hold_whole = false});
  if (source.error() != 0) return CannotRead(source);
  if (!rows.ok()) return rows.status();
  return RowsAhead{(*rows)->width(), (*rows)->height(), (*rows)->orientation()};
}

namespace detail {

StatusOr<std::unique_ptr<RowReader>> HoldWholePicture(ByteSource& source, PictureFormat format,
                                                      const RowOpening& how) {
  if (!how.hold_whole) return Status::Error("the picture can only be read whole");
  Surface picture;
  PictureExtras extras{.orient = how.orient};
  if (Status status = DecodePicture(source, format, picture, {}, &extras); !status.ok())
    return status;
  return std::unique_ptr<RowReader>(std::make_unique<HeldRowReader>(std::move(picture), extras));
}

}  // namespace detail
}  // namespace tramelle
