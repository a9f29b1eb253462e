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
#include "picture/file_bytes.h"
#include "picture/picture_file.h"
#include "picture/png_layout.h"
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

// Whether a picture of this size may be read, and if not why not.
[[nodiscard]] Status CheckPictureSize(std::int64_t width, std::int64_t height,
                                      const PictureLimits& limits);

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
[[nodiscard]] Status BmpHeaders(int width, int height,
                                std::array<std::uint8_t, kBmpHeadersSize>& header,
                                std::size_t& row_bytes);

// The encoder of a width x height PNG without alpha on `sink` in `layout`
// (which must outlive it) at zlib level `compression`, taking rows in order
// from the top: WritePng writes through it. nullptr and the reason in
// `status` when it cannot start.
std::unique_ptr<RowWriter> OpenPngRowWriter(ByteSink& sink, int width, int height,
                                            const PngLayout& layout, int compression,
                                            Status& status);

// ---- rows of 8-bit samples and colour words ----
//
// A colour word 0x00BBGGRR lies in memory as the bytes R, G, B, 0. These
// work four pixels at a time on whole 32-bit words, since a byte shuffle
// needs more than the baseline instruction set.

inline std::uint32_t LoadWord(const std::uint8_t* bytes) {
  std::uint32_t word;
  std::memcpy(&word, bytes, 4);
  return word;
}

inline void StoreWord(std::uint8_t* bytes, std::uint32_t word) { std::memcpy(bytes, &word, 4); }

// Red and blue exchanged.
constexpr ColourWord SwapRedBlue(ColourWord c) {
  return (c & 0xFFu) << 16 | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

// `n` pixels of three bytes each, red first, or blue first with kBlueFirst,
// to colour words.
template <bool kBlueFirst = false>
void RgbToWords(const std::uint8_t* in, ColourWord* out, std::size_t n) {
  static_assert(std::endian::native == std::endian::little);
  const auto word = [](std::uint32_t c) { return kBlueFirst ? SwapRedBlue(c) : c; };
  std::size_t x = 0;
  for (; x + 4 <= n; x += 4, in += 12) {
    const std::uint32_t a = LoadWord(in), b = LoadWord(in + 4), c = LoadWord(in + 8);
    out[x] = word(a & 0xFFFFFFu);
    out[x + 1] = word(a >> 24 | (b & 0xFFFFu) << 8);
    out[x + 2] = word(b >> 16 | (c & 0xFFu) << 16);
    out[x + 3] = word(c >> 8);
  }
  for (; x < n; ++x, in += 3) out[x] = word(PackColour(in[0], in[1], in[2]));
}

// Colour words to `n` pixels of three bytes each, red first, or blue first
// with kBlueFirst.
template <bool kBlueFirst = false>
void WordsToRgb(const ColourWord* in, std::uint8_t* out, std::size_t n) {
  const auto word = [in](std::size_t x) {
    return (kBlueFirst ? SwapRedBlue(in[x]) : in[x]) & 0xFFFFFFu;
  };
  std::size_t x = 0;
  for (; x + 4 <= n; x += 4, out += 12) {
    const std::uint32_t p0 = word(x), p1 = word(x + 1), p2 = word(x + 2), p3 = word(x + 3);
    StoreWord(out, p0 | p1 << 24);
    StoreWord(out + 4, p1 >> 8 | p2 << 16);
    StoreWord(out + 8, p2 >> 16 | p3 << 8);
  }
  for (; x < n; ++x, out += 3) {
    const std::uint32_t p = word(x);
    out[0] = static_cast<std::uint8_t>(p);
    out[1] = static_cast<std::uint8_t>(p >> 8);
    out[2] = static_cast<std::uint8_t>(p >> 16);
  }
}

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
// rows: picture.convert stays empty.
[[nodiscard]] Status OpenBmpRows(const ByteSource& source, StoredRowPicture& picture);
[[nodiscard]] Status OpenPpmRows(ByteSource& source, StoredRowPicture& picture);

// The row readers of PNG and JPEG, whose decoders hand out rows in order
// from the top; `source` must outlive the reader. No reader and no error for
// a picture that is whole only at its end (interlaced, progressive).
OpenedRows OpenPngRows(ByteSource& source);
OpenedRows OpenJpegRows(ByteSource& source);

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
