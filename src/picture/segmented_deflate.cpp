#include "picture/internal/segmented_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "base/joining_thread.h"
#include "base/thread_budget.h"
#include "picture/internal/deflate_encoder.h"

namespace tramelle::detail {
namespace {

constexpr std::size_t kWindow = 32768;

// Segments queued or being compressed, per thread, before a write waits.
constexpr std::size_t kInFlightPerThread = 2;

Status NoMemory() { return Status::Error("not enough memory to encode the picture"); }

// The two bytes zlib puts before a stream of `options`.
std::array<std::uint8_t, 2> ZlibHeader(const SegmentedDeflateOptions& options) {
  if (options.coder == SegmentedDeflateOptions::Coder::kOwn) return {0x78, 0xDA};
  // As zlib's deflate grades its levels: fastest, fast, default, best.
  const int level = options.level;
  const unsigned grade = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
  unsigned header = 0x78u << 8 | grade << 6;
  header += 31 - header % 31;
  return {static_cast<std::uint8_t>(header >> 8), static_cast<std::uint8_t>(header)};
}

// Raw deflate of `data` after `dictionary` through zlib; false when it
// cannot be made.
bool ZlibSegment(int level, bool filtered, std::span<const std::uint8_t> dictionary,
                 std::span<const std::uint8_t> data, bool last, std::vector<std::uint8_t>& out) {
  z_stream stream{};
  if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8,
                   filtered ? Z_FILTERED : Z_DEFAULT_STRATEGY) != Z_OK)
    return false;
  bool made =
      dictionary.empty() || deflateSetDictionary(&stream, dictionary.data(),
                                                 static_cast<uInt>(dictionary.size())) == Z_OK;
  // zlib's interface takes a pointer to bytes it does not change.
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  out.resize(deflateBound(&stream, static_cast<uLong>(data.size())) + 16);
  std::size_t used = 0;
  while (made) {
    if (used == out.size()) out.resize(2 * out.size());
    stream.next_out = out.data() + used;
    stream.avail_out = static_cast<uInt>(out.size() - used);
    const int result = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
    used = out.size() - stream.avail_out;
    if (last ? result == Z_STREAM_END : result == Z_OK && stream.avail_out != 0) break;
    made = result == Z_OK || result == Z_BUF_ERROR;
  }
  deflateEnd(&stream);
  out.resize(used);
  return made;
}

// The compressor threads of every stream of the process at once: the
// pictures of a batch saved side by side share one per hardware thread,
// rather than each starting as many.
ThreadBudget& CompressorBudget() {
  static ThreadBudget budget(HardwareThreads());
  return budget;
}

}  // namespace

int CompressorThreadsInUse() { return HardwareThreads() - CompressorBudget().left(); }

// One segment: its input, and once done its raw deflate and its Adler-32.
struct SegmentedDeflate::Segment {
  std::vector<std::uint8_t> dictionary;
  std::vector<std::uint8_t> data;
  std::size_t data_size = 0;
  bool last = false;
  std::vector<std::uint8_t> deflated;
  std::uint32_t adler = 1;
  bool failed = false;
  bool done = false;  // under the workers' lock

  // On a worker thread: memory it cannot get fails the segment, and the
  // stream with it.
  void Compress(const SegmentedDeflateOptions& options) {
    try {
      CompressOrThrow(options);
    } catch (const std::bad_alloc&) {
      failed = true;
    }
    std::vector<std::uint8_t>().swap(data);
    std::vector<std::uint8_t>().swap(dictionary);
  }

  void CompressOrThrow(const SegmentedDeflateOptions& options) {
    data_size = data.size();
    adler = static_cast<std::uint32_t>(adler32_z(1, data.data(), data.size()));
    if (options.coder == SegmentedDeflateOptions::Coder::kZlib) {
      failed = !ZlibSegment(options.level, options.filtered, dictionary, data, last, deflated);
    } else {
      DeflateEncoder encoder(DeflateSettingsOfLevel(options.level), DeflateEncoder::Wrapping::kRaw);
      encoder.SetDictionary(dictionary);
      encoder.Write(data);
      if (last) {
        encoder.Finish();
      } else {
        encoder.FinishWithSyncFlush();
      }
      deflated = encoder.output();
    }
  }
};

// Threads that compress queued segments, in the order queued.
class SegmentedDeflate::Workers {
 public:
  // As many of `threads` as the budget grants.
  Workers(const SegmentedDeflateOptions& options, int threads)
      : options_(options), granted_(CompressorBudget().Take(threads)) {
    for (int k = 0; k < granted_; ++k) {
      try {
        threads_.emplace_back([this] { Run(); });
      } catch (const std::system_error&) {
        break;  // the threads there are do the work
      }
    }
  }
  ~Workers() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    threads_.clear();
    CompressorBudget().Give(granted_);
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // False when no thread could be started: the caller compresses.
  bool running() const { return !threads_.empty(); }
  int threads() const { return static_cast<int>(threads_.size()); }

  void Queue(std::shared_ptr<Segment> segment) {
    {
      const std::lock_guard lock(mutex_);
      queue_.push_back(std::move(segment));
    }
    wake_.notify_one();
  }

  bool Done(const Segment& segment) {
    const std::lock_guard lock(mutex_);
    return segment.done;
  }

  void Wait(const Segment& segment) {
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [&] { return segment.done; });
  }

 private:
  void Run() {
    for (;;) {
      std::shared_ptr<Segment> segment;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        segment = std::move(queue_.front());
        queue_.pop_front();
      }
      segment->Compress(options_);
      {
        const std::lock_guard lock(mutex_);
        segment->done = true;
      }
      finished_.notify_all();
    }
  }

  const SegmentedDeflateOptions& options_;
  int granted_;  // threads taken from the budget
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  std::deque<std::shared_ptr<Segment>> queue_;
  bool stopping_ = false;
  std::vector<JoiningThread> threads_;  // last: joined before the rest goes
};

SegmentedDeflate::SegmentedDeflate(const SegmentedDeflateOptions& options)
    : options_(options), threads_(options.threads > 0 ? options.threads : HardwareThreads()) {
  options_.level = std::clamp(options_.level, 0, 9);
  options_.segment_bytes = std::max<std::size_t>(options_.segment_bytes, 1);
  const std::array<std::uint8_t, 2> header = ZlibHeader(options_);
  output_.assign(header.begin(), header.end());
}

SegmentedDeflate::~SegmentedDeflate() = default;

std::vector<std::uint8_t>& SegmentedDeflate::output() { return output_; }

Status SegmentedDeflate::Write(std::span<const std::uint8_t> bytes) {
  if (failed_) return NoMemory();
  while (!bytes.empty()) {
    // A full segment goes once more bytes show it is not the last.
    if (pending_.size() == options_.segment_bytes) {
      Dispatch(false);
      if (Status status = Collect(false); !status.ok()) return status;
    }
    if (pending_.capacity() < options_.segment_bytes)
      pending_.reserve(std::min(options_.segment_bytes, kDeflateSegmentBytes));
    const std::size_t n = std::min(bytes.size(), options_.segment_bytes - pending_.size());
    pending_.insert(pending_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    bytes = bytes.subspan(n);
  }
  return Status::Ok();
}

Status SegmentedDeflate::Finish() {
  if (failed_) return NoMemory();
  Dispatch(true);
  if (Status status = Collect(true); !status.ok()) return status;
  for (int shift = 24; shift >= 0; shift -= 8)
    output_.push_back(static_cast<std::uint8_t>(adler_ >> shift));
  return Status::Ok();
}

void SegmentedDeflate::Dispatch(bool last) {
  auto segment = std::make_shared<Segment>();
  segment->dictionary = window_;
  segment->last = last;
  if (!last) {
    // The last 32 KiB of everything so far, which may span segments.
    window_.insert(window_.end(),
                   pending_.end() - static_cast<std::ptrdiff_t>(std::min(kWindow, pending_.size())),
                   pending_.end());
    if (window_.size() > kWindow)
      window_.erase(window_.begin(), window_.end() - static_cast<std::ptrdiff_t>(kWindow));
  }
  segment->data = std::move(pending_);
  pending_ = {};
  // The first segment and a single one are compressed here: a picture of
  // one segment starts no thread.
  if (!started_ && !last && threads_ > 1) {
    workers_ = std::make_unique<Workers>(options_, threads_);
    if (workers_->running()) {
      threads_ = workers_->threads();  // fewer segments in flight for fewer threads
    } else {
      workers_.reset();
    }
  }
  started_ = true;
  if (workers_ != nullptr) {
    workers_->Queue(segment);
  } else {
    segment->Compress(options_);
    segment->done = true;
  }
  in_flight_.push_back(std::move(segment));
}

// Appends the segments done at the front of the queue, waiting for them all
// with `wait_all`, or for the oldest while too many are in flight.
Status SegmentedDeflate::Collect(bool wait_all) {
  const std::size_t most = kInFlightPerThread * static_cast<std::size_t>(threads_);
  while (!in_flight_.empty()) {
    Segment& front = *in_flight_.front();
    if (workers_ != nullptr && !workers_->Done(front)) {
      if (!wait_all && in_flight_.size() <= most) break;
      workers_->Wait(front);
    }
    if (front.failed) {
      failed_ = true;
      return NoMemory();
    }
    output_.insert(output_.end(), front.deflated.begin(), front.deflated.end());
    adler_ = static_cast<std::uint32_t>(
        adler32_combine(adler_, front.adler, static_cast<z_off_t>(front.data_size)));
    in_flight_.pop_front();
  }
  return Status::Ok();
}

std::vector<std::uint8_t> SegmentedDeflateAll(std::span<const std::uint8_t> bytes,
                                              const SegmentedDeflateOptions& options) {
  SegmentedDeflate deflate(options);
  if (!deflate.Write(bytes).ok() || !deflate.Finish().ok()) return {};
  return std::move(deflate.output());
}

}  // namespace tramelle::detail
