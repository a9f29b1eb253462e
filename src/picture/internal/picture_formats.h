// The readers and writers of each picture format, for picture_file.cpp.
//
// A reader starts at the beginning of its source, whose first bytes have
// been checked to be of its format. It checks the picture's size against the
// limits from the header before it takes any pixel memory, then decodes
// straight into the rows of a new picture, which replaces `picture` only
// when it is whole. A writer sends the whole file to its sink. Both return
// the reason of a failure as the status's text.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/status.h"
#include "base/status_or.h"
#include "picture/descriptor.h"
#include "picture/file_bytes.h"
#include "picture/internal/png_layout.h"
#include "picture/picture_file.h"
#include "picture/rgb_samples.h"
#include "picture/row_reader.h"
#include "picture/row_writer.h"
#include "surface/rgba_pixels.h"
#include "surface/row_bands.h"
#include "surface/surface.h"

namespace tramelle::detail {

inline constexpr char kDamagedHeader[] = "the picture's header is damaged or cut short";
inline constexpr char kCorruptData[] = "the picture data is corrupt or truncated";

inline constexpr char kNoMemory[] = "not enough memory to decode the picture";
inline constexpr char kOverBudget[] = "the picture takes more decoding than allowed";

using tramelle::CheckPictureSize;

// The PNG and JPEG readers also fill in what `extras` is told (alpha,
// colour profile, orientation) as the file states it, before any turning.
[[nodiscard]] Status ReadPng(ByteSource& source, const PictureLimits& limits, Surface& picture,
                             PictureExtras& extras);
[[nodiscard]] Status ReadJpeg(ByteSource& source, const PictureLimits& limits, Surface& picture,
                              PictureExtras& extras);
[[nodiscard]] Status ReadBmp(ByteSource& source, const PictureLimits& limits, Surface& picture);
[[nodiscard]] Status ReadPpm(ByteSource& source, const PictureLimits& limits, Surface& picture);

// A writer's failure: the sink's reason, or, when the sink saw none, the
// memory a writing thread could not get.
inline Status SinkFailure(const ByteSink& sink) {
  std::string reason = sink.error();
  return Status::Error(reason.empty() ? "not enough memory to encode the picture"
                                      : std::move(reason));
}

[[nodiscard]] Status WritePng(const Surface& picture, ByteSink& sink, const SaveOptions& options);
[[nodiscard]] Status WriteBmp(const Surface& picture, ByteSink& sink);
[[nodiscard]] Status WritePpm(const Surface& picture, ByteSink& sink);

// The headers of the 24-bit bottom-up BMP that WriteBmp writes, and the size
// of its stored rows; the reason when the picture is too large for a BMP.
inline constexpr std::size_t kBmpHeadersSize = 54;
struct BmpLayout {
  std::array<std::uint8_t, kBmpHeadersSize> headers{};
  std::size_t row_bytes = 0;
};
[[nodiscard]] StatusOr<BmpLayout> BmpHeaders(int width, int height);

// The encoder of a width x height PNG without alpha on `sink` in `layout`
// (which must outlive it) at zlib level `compression`, taking rows in order
// from the top: WritePng writes through it. With `used` (which must outlive
// it too), marks the index of every colour the rows hold, as PackPngRow.
[[nodiscard]] StatusOr<std::unique_ptr<RowWriter>> OpenPngRowWriter(
    ByteSink& sink, int width, int height, const PngLayout& layout, int compression,
    std::array<bool, 256>* used = nullptr);

// A picture file opened for reading as LoadPictureFile opens it: a regular,
// non-empty file whose name says its format. The refusal is the reason
// LoadPictureFile gives.
struct OpenedPictureFile {
  Descriptor file;
  std::int64_t size = 0;
  PictureFormat format = PictureFormat::kPng;
};
[[nodiscard]] StatusOr<OpenedPictureFile> OpenPictureFile(const std::string& path);

// The bytes of `fd` to its end, within what a picture of `limits` can
// take; the refusal is the reason alone.
[[nodiscard]] StatusOr<std::vector<std::uint8_t>> ReadStreamBytes(int fd,
                                                                  const PictureLimits& limits);

// Sends the file `make` makes to `fd`, a pipe as well as a file: the whole
// file is made in memory first, since the writers place rows at offsets of
// their own, which a pipe cannot take, and only a whole file is sent. The
// refusal is the reason alone.
[[nodiscard]] Status WriteThroughMemory(int fd, const std::function<Status(ByteSink&)>& make);

// ---- rows of 8-bit samples and colour words: picture/rgb_samples.h ----

using tramelle::RgbToWords;
using tramelle::SwapRedBlue;
using tramelle::WordsToRgb;

// ---- pictures stored as rows of one size ----

enum class RowsRead { kAll, kShort, kNoMemory };

struct StoredRows {
  std::int64_t offset;    // of the first stored row in the file
  std::size_t row_bytes;  // of each stored row, with any padding
  bool bottom_up;         // the first stored row is the picture's last
};

// The limits of a picture that is never held whole: what the formats hold.
inline constexpr PictureLimits kNoLimits{std::numeric_limits<int>::max(),
                                         std::numeric_limits<std::int64_t>::max()};

// A file of stored rows, ready to be read a few rows at a time: its extents,
// where its rows lie and how one becomes colour words.
struct StoredRowPicture {
  std::int64_t width = 0;
  std::int64_t height = 0;
  StoredRows rows{};
  std::function<void(const std::uint8_t* stored_row, std::span<ColourWord> row)> convert;
};

// The header checks of ReadBmp and ReadPpm without their size limits, and
// the check that every row is in the file. A plain (P3) PPM has no stored
// rows: its convert stays empty.
[[nodiscard]] StatusOr<StoredRowPicture> OpenBmpRows(const ByteSource& source);
[[nodiscard]] StatusOr<StoredRowPicture> OpenPpmRows(ByteSource& source);

// How a row reader is opened: whether a picture is turned as its
// orientation tag says, and whether one that is whole only at its end is
// held whole (else refused, for a look at the header alone).
struct RowOpening {
  bool orient = true;
  bool hold_whole = true;
};

// The row readers of PNG and JPEG, whose decoders hand out rows in order
// from the top; `source` must outlive the reader. A picture that is whole
// only at its end (interlaced, progressive) goes to HoldWholePicture.
[[nodiscard]] StatusOr<std::unique_ptr<RowReader>> OpenPngRows(ByteSource& source,
                                                               const RowOpening& how);
[[nodiscard]] StatusOr<std::unique_ptr<RowReader>> OpenJpegRows(ByteSource& source,
                                                                const RowOpening& how);

// A reader of rows from the picture of `source` decoded whole as
// DecodePicture decodes it, with its limits and its reasons, turned when
// how.orient; the rows come in any order. Without how.hold_whole, nothing is
// decoded and the picture is refused as one read only whole.
[[nodiscard]] StatusOr<std::unique_ptr<RowReader>> HoldWholePicture(ByteSource& source,
                                                                    PictureFormat format,
                                                                    const RowOpening& how);

// Fills every row of `picture` from its stored row, through
// convert(const std::uint8_t* stored_row, std::span<ColourWord> row). The
// caller has checked that the file holds every row. A large picture is read
// on several threads, each reading its own band of rows a block at a time,
// so that reading, converting and the first touch of the picture's memory
// all go in parallel. Says whether every row was read, or why not: a row
// missing from the file, or a thread without the memory for its block.
template <typename Convert>
RowsRead ReadStoredRows(const ByteSource& source, const StoredRows& rows, Surface& picture,
                        const Convert& convert) {
  const int height = picture.height();
  const int bands = tramelle::detail::BandCount(picture.pixel_count(), height, kAutoThreads);
  std::atomic<bool> complete{true};
  std::atomic<bool> no_memory{false};
  tramelle::detail::RenderInBands(height, bands, [&](int first_row, int end_row) {
    try {
      const int rows_per_block = static_cast<int>(std::clamp<std::size_t>(
          kFileBlockBytes / rows.row_bytes, 1, static_cast<std::size_t>(end_row - first_row)));
      std::vector<std::uint8_t> block(static_cast<std::size_t>(rows_per_block) * rows.row_bytes);
      for (int y = first_row; y < end_row; y += rows_per_block) {
        if (!complete.load(std::memory_order_relaxed)) return;
        const int count = std::min(rows_per_block, end_row - y);
        // Picture rows y..y+count-1 are stored together, in reverse when
        // the file keeps them bottom up.
        const int first_stored = rows.bottom_up ? height - (y + count) : y;
        const std::size_t bytes = static_cast<std::size_t>(count) * rows.row_bytes;
        const std::int64_t offset = rows.offset + static_cast<std::int64_t>(first_stored) *
                                                      static_cast<std::int64_t>(rows.row_bytes);
        if (source.ReadAt(offset, block.data(), bytes) != bytes) {
          complete = false;
          return;
        }
        for (int k = 0; k < count; ++k) {
          const int row = rows.bottom_up ? y + count - 1 - k : y + k;
          convert(block.data() + static_cast<std::size_t>(k) * rows.row_bytes, picture.Row(row));
        }
      }
    } catch (const std::bad_alloc&) {
      no_memory = true;
      complete = false;
    }
  });
  if (no_memory) return RowsRead::kNoMemory;
  return complete ? RowsRead::kAll : RowsRead::kShort;
}

// Writes every row of `picture` as a stored row, made by
// pack(std::span<const ColourWord> row, std::uint8_t* stored_row), the
// padding left 0. A large picture is written on several threads, each
// packing its own band of rows and writing it in place in the file, so that
// the packing of some rows goes on while others are copied to the system.
// Returns false when a write failed; the sink knows why.
template <typename Pack>
bool WriteStoredRows(const Surface& picture, const StoredRows& rows, ByteSink& sink,
                     const Pack& pack) {
  const int height = picture.height();
  const int bands = tramelle::detail::BandCount(picture.pixel_count(), height, kAutoThreads);
  std::atomic<bool> complete{true};
  tramelle::detail::RenderInBands(height, bands, [&](int first_row, int end_row) {
    try {
      const int rows_per_block = static_cast<int>(
          std::clamp<std::size_t>((kFileBlockBytes + rows.row_bytes - 1) / rows.row_bytes, 1,
                                  static_cast<std::size_t>(end_row - first_row)));
      std::vector<std::uint8_t> block(static_cast<std::size_t>(rows_per_block) * rows.row_bytes, 0);
      std::int64_t low = INT64_MAX;  // what is written and not yet asked to go to the disk
      std::int64_t high = INT64_MIN;
      for (int y = first_row; y < end_row; y += rows_per_block) {
        if (!complete.load(std::memory_order_relaxed)) return;
        const int count = std::min(rows_per_block, end_row - y);
        const int first_stored = rows.bottom_up ? height - (y + count) : y;
        for (int k = 0; k < count; ++k) {
          const int row = rows.bottom_up ? y + count - 1 - k : y + k;
          pack(picture.Row(row), block.data() + static_cast<std::size_t>(k) * rows.row_bytes);
        }
        const std::size_t bytes = static_cast<std::size_t>(count) * rows.row_bytes;
        const std::int64_t offset = rows.offset + static_cast<std::int64_t>(first_stored) *
                                                      static_cast<std::int64_t>(rows.row_bytes);
        if (!sink.WriteAt(offset, block.data(), bytes)) {
          complete = false;
          return;
        }
        // A band's blocks follow one another in the file, up or down, so
        // what it wrote since its last request is one range.
        low = std::min(low, offset);
        high = std::max(high, offset + static_cast<std::int64_t>(bytes));
        if (high - low >= kWriteBehindBytes) {
          sink.StartWriteBack(low, high - low);
          low = INT64_MAX;
          high = INT64_MIN;
        }
      }
    } catch (const std::bad_alloc&) {
      complete = false;
    }
  });
  return complete;
}

}  // namespace tramelle::detail
