/*
 * Serves bytes in order or by offset from memory or a file descriptor, and writes them back
 * through a block buffer. On the reading side, sequential calls hand out pieces of the current
 * block and refill it with the same positioned read that callers can use directly. On the writing
 * side, small writes gather in the block until one no longer fits, while positioned writes bypass
 * it. Each side keeps the first errno it meets, and that stops later refills and writes. Buffered
 * output reaches the descriptor only after a final flush.
 */
#include "picture/file_bytes.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "base/messages.h"

namespace tramelle {

// The bytes are not copied, so they must outlive the source. The whole span acts as one block that
// is already loaded.
ByteSource::ByteSource(std::span<const std::uint8_t> bytes)
    : memory_(bytes.data()), size_(static_cast<std::int64_t>(bytes.size())) {
  cursor_ = memory_;
  block_end_ = memory_ + bytes.size();
}

// A negative size counts as empty, and a block holds at least one byte so that a refill can make
// progress.
ByteSource::ByteSource(int fd, std::int64_t size, std::size_t block_bytes)
    : fd_(fd),
      size_(std::max<std::int64_t>(size, 0)),
      block_bytes_(std::max<std::size_t>(block_bytes, 1)) {}

// The buffer is allocated at the first refill and is no larger than the source. With 10 bytes,
// blocks of 4 and position 8, only 2 bytes are wanted.
void ByteSource::Load() {
  if (block_.empty()) {
    block_.resize(static_cast<std::size_t>(
        std::min<std::int64_t>(size_, static_cast<std::int64_t>(block_bytes_))));
  }
  const std::size_t wanted = static_cast<std::size_t>(
      std::min<std::int64_t>(static_cast<std::int64_t>(block_.size()), size_ - position_));
  const std::size_t got = ReadAt(position_, block_.data(), wanted);
  cursor_ = block_.data();
  block_end_ = block_.data() + got;
}

// May return fewer than `max` bytes, since a piece never crosses the end of the block. For a file
// the span points into the block, and the next refill overwrites it. An empty result for a nonzero
// `max` means the end or an error.
std::span<const std::uint8_t> ByteSource::Next(std::size_t max) {
  if (cursor_ == block_end_ && memory_ == nullptr && position_ < size_ && error() == 0) Load();
  const std::size_t n = std::min(max, static_cast<std::size_t>(block_end_ - cursor_));
  const std::span<const std::uint8_t> bytes(cursor_, n);
  cursor_ += n;
  position_ += static_cast<std::int64_t>(n);
  return bytes;
}

std::size_t ByteSource::Read(void* out, std::size_t n) {
  auto* to = static_cast<std::uint8_t*>(out);
  std::size_t done = 0;
  while (done < n) {
    const std::span<const std::uint8_t> bytes = Next(n - done);
    if (bytes.empty()) break;
    std::memcpy(to + done, bytes.data(), bytes.size());
    done += bytes.size();
  }
  return done;
}

void ByteSource::Seek(std::int64_t position) {
  position = std::clamp<std::int64_t>(position, 0, size_);
  if (memory_ != nullptr) {
    cursor_ = memory_ + position;
  } else if (cursor_ != nullptr) {
    // The current block, read or unread, is kept when the position lies in it.
    const std::int64_t start = position_ - (cursor_ - block_.data());
    const std::int64_t end = position_ + (block_end_ - cursor_);
    // The end is excluded: there the block has nothing left to give, so it is dropped and the next
    // call to Next loads from the new position.
    if (position >= start && position < end) {
      cursor_ = block_.data() + (position - start);
    } else {
      cursor_ = block_end_ = nullptr;
    }
  }
  position_ = position;
}

// Leaves the cursor and the descriptor's own offset alone, because pread takes its offset as an
// argument. A count below `n` means the end of the source or an error.
std::size_t ByteSource::ReadAt(std::int64_t offset, void* out, std::size_t n) const {
  if (offset < 0 || offset >= size_) return 0;
  n = static_cast<std::size_t>(
      std::min<std::int64_t>(static_cast<std::int64_t>(n), size_ - offset));
  if (memory_ != nullptr) {
    std::memcpy(out, memory_ + offset, n);
    return n;
  }
  auto* to = static_cast<std::uint8_t*>(out);
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got =
        pread(fd_, to + done, n - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      int none = 0;
      // The exchange succeeds only while no error is stored, so a later failure cannot replace the
      // first.
      error_.compare_exchange_strong(none, errno, std::memory_order_relaxed);
    }
    if (got <= 0) break;  // an error, or a file that shrank while it was read
    done += static_cast<std::size_t>(got);
  }
  return done;
}

ByteSink::ByteSink(int fd, bool write_behind, std::size_t block_bytes)
    : fd_(fd), write_behind_(write_behind) {
  block_.resize(std::max<std::size_t>(block_bytes, 1));
}

void ByteSink::Fail(int error_number) {
  int none = 0;
  error_.compare_exchange_strong(none, error_number);
}

bool ByteSink::WriteThrough(const std::uint8_t* bytes, std::size_t n) {
  while (n > 0 && error_ == 0) {
    const ssize_t written = ::write(fd_, bytes, n);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A write that takes nothing sets no errno, so it is recorded as a full disk; this also
      // keeps the loop from spinning.
      Fail(written < 0 ? errno : ENOSPC);
      break;
    }
    bytes += written;
    n -= static_cast<std::size_t>(written);
    written_ += written;
  }
  // `started_` marks how far write-back has been requested, so each range is passed on once, in
  // pieces of at least kWriteBehindBytes.
  if (written_ - started_ >= kWriteBehindBytes) {
    StartWriteBack(started_, written_ - started_);
    started_ = written_;
  }
  return error_ == 0;
}

// Does not flush or look at the block, and leaves `written_` unchanged.
bool ByteSink::WriteAt(std::int64_t offset, const void* bytes, std::size_t n) {
  const auto* from = static_cast<const std::uint8_t*>(bytes);
  while (n > 0 && error_ == 0) {
    const ssize_t written = pwrite(fd_, from, n, static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      Fail(written < 0 ? errno : ENOSPC);
      break;
    }
    from += written;
    offset += written;
    n -= static_cast<std::size_t>(written);
  }
  return error_ == 0;
}

// Uses up the caller's array: bases and lengths are advanced in place, so it cannot be reused
// afterwards.
bool ByteSink::WriteAt(std::int64_t offset, std::span<iovec> left) {
  // The system takes at most IOV_MAX parts a call, and may take fewer bytes
  // than asked: what is left is asked for again.
  std::size_t first = 0;
  while (first < left.size() && error_ == 0) {
    const int count = static_cast<int>(std::min<std::size_t>(left.size() - first, IOV_MAX));
    const ssize_t written = pwritev(fd_, left.data() + first, count, static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      Fail(written < 0 ? errno : ENOSPC);
      break;
    }
    offset += written;
    for (auto n = static_cast<std::size_t>(written); n > 0 && first < left.size();) {
      iovec& part = left[first];
      // With parts of 4 and 6 bytes and 7 written, the first part is finished and the second moves
      // on by 3, leaving 3 to write.
      const std::size_t taken = std::min(n, part.iov_len);
      part.iov_base = static_cast<std::uint8_t*>(part.iov_base) + taken;
      part.iov_len -= taken;
      n -= taken;
      if (part.iov_len == 0) ++first;
    }
    while (first < left.size() && left[first].iov_len == 0) ++first;
  }
  return error_ == 0;
}

void ByteSink::StartWriteBack(std::int64_t offset, std::int64_t length) {
  // Only a start: the data reaches the disk for certain at the fsync that
  // follows, and a file system that cannot do this loses nothing.
  if (write_behind_ && length > 0) sync_file_range(fd_, offset, length, SYNC_FILE_RANGE_WRITE);
}

// True may mean only that the bytes were buffered; their write error then shows at a later call.
// With a block of 8 holding 5, a write of 4 sends out the 5 and buffers the 4.
bool ByteSink::Write(const void* bytes, std::size_t n) {
  if (error_ != 0) return false;
  const auto* from = static_cast<const std::uint8_t*>(bytes);
  if (used_ + n <= block_.size()) {
    std::memcpy(block_.data() + used_, from, n);
    used_ += n;
    return true;
  }
  // What does not fit goes out now, a whole block at a time without a copy.
  if (!Flush()) return false;
  if (n >= block_.size()) return WriteThrough(from, n);
  std::memcpy(block_.data(), from, n);
  used_ = n;
  return true;
}

bool ByteSink::Flush() {
  const std::size_t n = used_;
  // Emptied before the write, so bytes that fail to go out are not kept for another try.
  used_ = 0;
  return WriteThrough(block_.data(), n);
}

std::string ByteSink::error() const {
  const int error_number = error_;
  return error_number == 0 ? std::string() : "cannot write: " + SystemReason(error_number);
}

}  // namespace tramelle
