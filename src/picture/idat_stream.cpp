#include "picture/internal/idat_stream.h"

#include <zlib.h>

#include <algorithm>

#include "picture/internal/deflate_encoder.h"
#include "picture/internal/picture_formats.h"
#include "picture/internal/png_chunks.h"

namespace tramelle::detail {
namespace {

// The most compressed data in one IDAT chunk; a longer stream goes on in
// the next one.
constexpr std::size_t kIdatBytes = std::size_t{1} << 20;

Status NoMemory() { return Status::Error("not enough memory to encode the picture"); }

}  // namespace

// Makes the stream into a buffer the caller empties.
class IdatStream::Compressor {
 public:
  virtual ~Compressor() = default;
  virtual Status Write(std::span<const std::uint8_t> bytes) = 0;
  virtual Status Finish() = 0;
  std::vector<std::uint8_t>& output() { return output_; }

 protected:
  std::vector<std::uint8_t> output_;
};

class IdatStream::OwnCompressor final : public Compressor {
 public:
  explicit OwnCompressor(int level) : encoder_(DeflateSettingsOfLevel(level)) {}

  Status Write(std::span<const std::uint8_t> bytes) override {
    encoder_.Write(bytes);
    Take();
    return Status::Ok();
  }
  Status Finish() override {
    encoder_.Finish();
    Take();
    return Status::Ok();
  }

 private:
  void Take() {
    const std::vector<std::uint8_t>& made = encoder_.output();
    output_.insert(output_.end(), made.begin(), made.end());
    encoder_.ClearOutput();
  }

  DeflateEncoder encoder_;
};

// zlib's deflate with its default window and memory (memLevel 8), fed
// without flushing: what it makes then depends on the bytes alone.
class IdatStream::ZlibCompressor final : public Compressor {
 public:
  explicit ZlibCompressor(int level) { started_ = deflateInit(&stream_, level) == Z_OK; }
  ~ZlibCompressor() override {
    if (started_) deflateEnd(&stream_);
  }
  ZlibCompressor(const ZlibCompressor&) = delete;
  ZlibCompressor& operator=(const ZlibCompressor&) = delete;

  bool started() const { return started_; }

  Status Write(std::span<const std::uint8_t> bytes) override { return Run(bytes, Z_NO_FLUSH); }
  Status Finish() override { return Run({}, Z_FINISH); }

 private:
  static constexpr std::size_t kOutBlock = std::size_t{1} << 16;

  Status Run(std::span<const std::uint8_t> bytes, int flush) {
    // zlib's interface takes a pointer to bytes it does not change.
    stream_.next_in = const_cast<Bytef*>(bytes.data());
    stream_.avail_in = static_cast<uInt>(bytes.size());
    for (;;) {
      const std::size_t had = output_.size();
      output_.resize(had + kOutBlock);
      stream_.next_out = output_.data() + had;
      stream_.avail_out = static_cast<uInt>(kOutBlock);
      const int result = deflate(&stream_, flush);
      output_.resize(had + kOutBlock - stream_.avail_out);
      if (result == Z_STREAM_END) return Status::Ok();
      if (result != Z_OK && result != Z_BUF_ERROR) return NoMemory();
      if (stream_.avail_out != 0) {
        // Room left over: every byte given is taken, and zlib waits for more.
        if (flush == Z_NO_FLUSH) return Status::Ok();
        if (result == Z_BUF_ERROR) return NoMemory();  // no progress towards the end
      }
    }
  }

  z_stream stream_{};
  bool started_ = false;
};

IdatStream::IdatStream(ByteSink& sink, int level) : sink_(sink), chunk_(kIdatBytes) {
  if (level >= kOwnEncoderFrom) {
    compressor_ = std::make_unique<OwnCompressor>(level);
    return;
  }
  auto zlib = std::make_unique<ZlibCompressor>(std::clamp(level, 0, 9));
  if (zlib->started()) compressor_ = std::move(zlib);
}

IdatStream::~IdatStream() = default;

Status IdatStream::Failure() const {
  return sink_.error().empty() ? NoMemory() : SinkFailure(sink_);
}

Status IdatStream::Write(std::span<const std::uint8_t> bytes) {
  if (compressor_ == nullptr) return NoMemory();
  if (Status status = compressor_->Write(bytes); !status.ok()) return status;
  return TakeOutput();
}

Status IdatStream::Finish() {
  if (compressor_ == nullptr) return NoMemory();
  if (Status status = compressor_->Finish(); !status.ok()) return status;
  if (Status status = TakeOutput(); !status.ok()) return status;
  if (used_ != 0 && !WriteChunk(sink_, "IDAT", std::span(chunk_).first(used_))) return Failure();
  used_ = 0;
  return Status::Ok();
}

// Moves the stream made so far into the chunk, each full chunk going to the
// file.
Status IdatStream::TakeOutput() {
  std::vector<std::uint8_t>& stream = compressor_->output();
  for (std::size_t at = 0; at < stream.size();) {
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
  stream.clear();
  return Status::Ok();
}

}  // namespace tramelle::detail
