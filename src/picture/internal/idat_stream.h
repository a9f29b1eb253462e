// The zlib stream of a PNG's pixel data, made from rows as they come and
// cut into IDAT chunks as it grows, in memory that does not grow with the
// picture.
//
// Which compressor makes the stream, by the zlib level asked for, with the
// reason for each:
//   0..6  zlib's own deflate at that level (for filtered full-colour rows
//         with the strategy libpng takes for them): a PNG at those levels
//         is what zlib makes of the rows, as other tools' files are.
//   7..9  the own encoder (deflate_encoder.h) at that level's settings: on
//         the periodic rows of a dithered canvas it finds the matches of
//         a period's distance that zlib's chains miss, so its stream is no
//         larger than zlib's at the same level; on filtered photographs it
//         is smaller than zlib's too, in about half the time.
// Either way the stream is made on every core, in
// segments cut at fixed offsets (segmented_deflate.h); it depends on the
// bytes alone, never on how they were cut into rows nor on the number of
// threads, so a picture written whole and one written as it is rendered
// are the same file.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/status.h"
#include "picture/file_bytes.h"
#include "picture/internal/segmented_deflate.h"

namespace tramelle::detail {

// The level from which the own encoder makes the stream.
inline constexpr int kOwnEncoderFrom = 7;

class IdatStream {
 public:
  enum class Rows {
    kPacked,    // palette indices or grey samples, unfiltered
    kFiltered,  // full-colour rows with PNG's filters
  };

  // Writes its chunks to `sink`, which must outlive it; `level` 0..9.
  IdatStream(ByteSink& sink, int level, Rows rows = Rows::kPacked);
  ~IdatStream();
  IdatStream(const IdatStream&) = delete;
  IdatStream& operator=(const IdatStream&) = delete;

  // Compresses `bytes`, writing every IDAT chunk that fills.
  [[nodiscard]] Status Write(std::span<const std::uint8_t> bytes);
  // Ends the stream and writes the last IDAT chunk; nothing may be written
  // after.
  [[nodiscard]] Status Finish();

 private:
  Status TakeOutput();
  Status Failure() const;

  ByteSink& sink_;
  SegmentedDeflate deflate_;
  std::vector<std::uint8_t> chunk_;  // the IDAT chunk being filled
  std::size_t used_ = 0;             // of chunk_
};

}  // namespace tramelle::detail
