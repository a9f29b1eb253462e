/*
 * Compresses the bytes it is given and cuts the resulting stream into IDAT chunks. Write and
 * Finish both feed the compressor and then have TakeOutput move its output into one reused buffer,
 * which goes to the sink when full. Finish must come last, as it alone writes a partly filled
 * chunk.
 */
#include "picture/internal/idat_stream.h"

#include <algorithm>

#include "picture/internal/picture_formats.h"
#include "picture/internal/png_chunks.h"

namespace tramelle::detail {
namespace {

// The most compressed data in one IDAT chunk; a longer stream goes on in
// the next one.
constexpr std::size_t kIdatBytes = std::size_t{1} << 20;

Status NoMemory() { return Status::Error("not enough memory to encode the picture"); }

SegmentedDeflateOptions CompressorOf(int level, IdatStream::Rows rows) {
  SegmentedDeflateOptions options;
  options.level = std::clamp(level, 0, 9);
  if (options.level < kOwnEncoderFrom) {
    options.coder = SegmentedDeflateOptions::Coder::kZlib;
    options.filtered = rows == IdatStream::Rows::kFiltered;
  }
  return options;
}

}  // namespace

IdatStream::IdatStream(ByteSink& sink, int level, Rows rows)
    : sink_(sink), deflate_(CompressorOf(level, rows)), chunk_(kIdatBytes) {}

IdatStream::~IdatStream() = default;

Status IdatStream::Failure() const {
  // With no error in the sink, the failed chunk is put down to memory.
  return sink_.error().empty() ? NoMemory() : SinkFailure(sink_);
}

Status IdatStream::Write(std::span<const std::uint8_t> bytes) {
  if (Status status = deflate_.Write(bytes); !status.ok()) return status;
  return TakeOutput();
}

Status IdatStream::Finish() {
  if (Status status = deflate_.Finish(); !status.ok()) return status;
  if (Status status = TakeOutput(); !status.ok()) return status;
  // A stream that ended exactly on a chunk's edge leaves nothing here, and no empty chunk is
  // written.
  if (used_ != 0 && !WriteChunk(sink_, "IDAT", std::span(chunk_).first(used_))) return Failure();
  used_ = 0;
  return Status::Ok();
}

// Moves the stream made so far into the chunk, each full chunk going to the
// file.
Status IdatStream::TakeOutput() {
  std::vector<std::uint8_t>& stream = deflate_.output();
  for (std::size_t at = 0; at < stream.size();) {
    // With 1,000,000 bytes in the chunk, 48,576 more fit; the rest waits for the next round.
    const std::size_t n = std::min(kIdatBytes - used_, stream.size() - at);
    std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(at), n,
                chunk_.begin() + static_cast<std::ptrdiff_t>(used_));
    used_ += n;
    at += n;
    if (used_ == kIdatBytes) {
      used_ = 0;
      if (!WriteChunk(sink_, "IDAT", chunk_)) return Failure();
    }
  }
  // Without this the next call would store the same bytes again.
  stream.clear();
  return Status::Ok();
}

}  // namespace tramelle::detail
