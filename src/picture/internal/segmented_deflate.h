// One zlib stream made on every core: the input is cut into segments at
// fixed offsets, each segment is deflated on its own thread, primed with
// the last 32 KiB before it as its dictionary (so that its matches reach
// back as they would in one stream) and ended by a sync flush, an empty
// stored block on a byte boundary, but the last, which ends the stream.
// The pieces joined behind one zlib header are one valid deflate stream;
// the Adler-32 is combined from the segments' own.
//
// The cuts depend on the offsets alone, never on the number of threads nor
// on how the input was cut into writes, so the stream is the same for any
// of them. An input of at most one segment is one ordinary zlib stream,
// the bytes the chosen coder makes of it alone. Memory is bounded: a few
// segments per thread are in flight while the input streams in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <vector>

#include "base/status.h"

namespace tramelle::detail {

// Filtered PNG rows in one segment. Each cut costs a flush and the
// restart of a block's codes, a few dozen bytes against the segment's
// compressed size; smaller segments would spread a mid-sized picture over
// more cores at more of that cost, larger ones keep a large picture's
// in-flight memory (a few segments a thread) higher.
inline constexpr std::size_t kDeflateSegmentBytes = std::size_t{512} << 10;

struct SegmentedDeflateOptions {
  enum class Coder {
    kOwn,   // the own encoder (deflate_encoder.h) at the level's settings
    kZlib,  // zlib's deflate at the level, its default memory and strategy
  };
  Coder coder = Coder::kOwn;
  int level = 7;  // 0..9
  // zlib only: its strategy for rows of filtered samples (Z_FILTERED), as
  // libpng takes for them, rather than its default.
  bool filtered = false;
  std::size_t segment_bytes = kDeflateSegmentBytes;
  // 0: one per hardware thread. Every stream of the process draws its
  // threads from one budget of one per hardware thread, so a stream started
  // while others hold them gets fewer, or none and compresses on the thread
  // that writes to it; the bytes are the same either way.
  int threads = 0;
};

// The compressor threads the streams of the process hold now.
int CompressorThreadsInUse();

class SegmentedDeflate {
 public:
  explicit SegmentedDeflate(const SegmentedDeflateOptions& options);
  ~SegmentedDeflate();
  SegmentedDeflate(const SegmentedDeflate&) = delete;
  SegmentedDeflate& operator=(const SegmentedDeflate&) = delete;

  // Takes `bytes`; may wait for a segment in flight to be done.
  [[nodiscard]] Status Write(std::span<const std::uint8_t> bytes);
  // Ends the stream; nothing may be written after.
  [[nodiscard]] Status Finish();

  // The stream's bytes made so far, in order, for the caller to take and
  // clear.
  std::vector<std::uint8_t>& output();

 private:
  struct Segment;
  class Workers;

  void Dispatch(bool last);
  Status Collect(bool wait_all);

  SegmentedDeflateOptions options_;
  int threads_;
  std::vector<std::uint8_t> pending_;               // the segment being filled
  std::vector<std::uint8_t> window_;                // the last 32 KiB before it
  std::deque<std::shared_ptr<Segment>> in_flight_;  // in stream order
  std::unique_ptr<Workers> workers_;
  std::vector<std::uint8_t> output_;
  std::uint32_t adler_ = 1;
  bool started_ = false;  // a segment has been dispatched
  bool failed_ = false;
};

// `bytes` as one segmented zlib stream; empty when memory ran out.
std::vector<std::uint8_t> SegmentedDeflateAll(std::span<const std::uint8_t> bytes,
                                              const SegmentedDeflateOptions& options);

}  // namespace tramelle::detail
