// The bytes of picture files, read and written in large blocks.
//
// A ByteSource hands out the bytes of a file (or of memory that holds one)
// front to back, a block at a time, and also reads any part of it in place
// from several threads at once. A ByteSink collects small writes into one
// block and passes large ones straight on. Neither owns the descriptor it
// works on.
#pragma once

#include <sys/uio.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tramelle {

// Large enough that system calls cost little beside the copying, small
// enough to stay in the cache and to take few fresh pages: a short run pays
// more for the kernel's first touch of a page than for the bytes in it.
inline constexpr std::size_t kFileBlockBytes = std::size_t{64} << 10;
// How many bytes written go between two requests that the disk take them
// (write-behind, see ByteSink).
inline constexpr std::int64_t kWriteBehindBytes = std::int64_t{8} << 20;

class ByteSource {
 public:
  // Bytes already in memory, which must outlive the source.
  explicit ByteSource(std::span<const std::uint8_t> bytes);
  // The first `size` bytes of the open file `fd`, read `block_bytes` at a time.
  ByteSource(int fd, std::int64_t size, std::size_t block_bytes = kFileBlockBytes);

  ByteSource(const ByteSource&) = delete;
  ByteSource& operator=(const ByteSource&) = delete;

  std::int64_t size() const { return size_; }
  std::int64_t position() const { return position_; }

  // The bytes from the position on, at most `max` of them, and moves past
  // them. Empty only at the end or once a read failed; otherwise as many as
  // one block holds. Valid until the next call of Next, Read, Get or Seek.
  std::span<const std::uint8_t> Next(std::size_t max = SIZE_MAX);
  // Copies the next `n` bytes to `out`; returns how many there were.
  std::size_t Read(void* out, std::size_t n);
  // The next byte, or -1 at the end.
  int Get() {
    if (cursor_ < block_end_) {
      ++position_;
      return *cursor_++;
    }
    const std::span<const std::uint8_t> next = Next(1);
    return next.empty() ? -1 : next[0];
  }
  // Moves to `position`, clamped to [0, size()].
  void Seek(std::int64_t position);

  // Copies up to `n` bytes from `offset` on to `out` without moving the
  // position; returns how many were copied, fewer only at the end or on a
  // failed read. Safe to call from several threads at once.
  std::size_t ReadAt(std::int64_t offset, void* out, std::size_t n) const;

  // The errno of the first read that failed, 0 if none did.
  int error() const { return error_.load(std::memory_order_relaxed); }

 private:
  void Load();  // the block that starts at the position

  const std::uint8_t* memory_ = nullptr;
  int fd_ = -1;
  std::int64_t size_ = 0;
  std::int64_t position_ = 0;
  std::size_t block_bytes_ = 0;
  std::vector<std::uint8_t> block_;  // taken at the first read
  // The unread part of the current block; position_ is the file offset of
  // cursor_.
  const std::uint8_t* cursor_ = nullptr;
  const std::uint8_t* block_end_ = nullptr;
  mutable std::atomic<int> error_{0};
};

class ByteSink {
 public:
  // With `write_behind`, what has been written is handed to the disk every
  // few megabytes, so that a later fsync of a large file finds most of it
  // there already rather than starting on all of it.
  explicit ByteSink(int fd, bool write_behind = false, std::size_t block_bytes = kFileBlockBytes);

  ByteSink(const ByteSink&) = delete;
  ByteSink& operator=(const ByteSink&) = delete;

  // All of these return false once any write has failed; the rest is then
  // dropped.
  bool Write(const void* bytes, std::size_t n);
  bool Write(std::string_view text) { return Write(text.data(), text.size()); }
  // Hands everything collected so far to the system.
  bool Flush();
  // Writes straight to the file at `offset`, past anything collected. Safe
  // to call from several threads at once for parts of the file apart from
  // each other; Write and Flush are not.
  bool WriteAt(std::int64_t offset, const void* bytes, std::size_t n);
  // The parts one after another from `offset` on, in as few system calls
  // as the system allows; as WriteAt otherwise. The parts are used up: they
  // hold what was left unwritten.
  bool WriteAt(std::int64_t offset, std::span<iovec> parts);
  // With write-behind, asks the disk to take these bytes, already written.
  void StartWriteBack(std::int64_t offset, std::int64_t length);

  // Where the next Write goes.
  std::int64_t position() const { return written_ + static_cast<std::int64_t>(used_); }

  // "cannot write: REASON" once a write has failed, else empty.
  std::string error() const;

 private:
  bool WriteThrough(const std::uint8_t* bytes, std::size_t n);
  void Fail(int error_number);

  int fd_;
  bool write_behind_;
  std::vector<std::uint8_t> block_;
  std::size_t used_ = 0;
  std::int64_t written_ = 0;  // by Write, handed to the system
  std::int64_t started_ = 0;  // of which the disk has been asked to take these
  std::atomic<int> error_{0};
};

}  // namespace tramelle
