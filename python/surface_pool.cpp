/*
 * Holds used surfaces and byte buffers in one queue shared by all threads and hands them out again
 * by exact size. A caller owns what it takes until it gives it back with KeepSurface or
 * KeepBuffer. The queue and its byte count change together under one mutex, while memory pushed
 * out is freed after the lock is released.
 */
#include "surface_pool.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace tramelle::python {
namespace {

using Kept = std::variant<Surface, ByteBuffer>;

std::size_t BytesOf(const Surface& surface) { return surface.pixel_count() * sizeof(ColourWord); }
std::size_t BytesOf(const ByteBuffer& buffer) { return buffer.size; }
std::size_t BytesOf(const Kept& kept) {
  return std::visit([](const auto& k) { return BytesOf(k); }, kept);
}

// Both sides must match: a 200 x 100 surface does not serve 100 x 200, though the bytes are equal.
bool Fits(const Surface& surface, int width, int height) {
  return surface.width() == width && surface.height() == height;
}

class Pool {
 public:
  // The first kept T for which fits(T) holds, or nothing.
  template <typename T, typename Fits>
  std::optional<T> Take(const Fits& fits) {
    std::lock_guard lock(mutex_);
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
      T* found = std::get_if<T>(&*it);
      if (found == nullptr || !fits(*found)) continue;
      T taken = std::move(*found);
      kept_.erase(it);
      // Measured on `taken`, since erase has destroyed the element `found` points to.
      bytes_ -= BytesOf(taken);
      return taken;
    }
    return std::nullopt;
  }

  // What was dropped to make room, for the caller to free unlocked.
  std::vector<Kept> Keep(Kept kept) {
    std::vector<Kept> dropped;
    const std::size_t bytes = BytesOf(kept);
    // An entry over the limit would empty the queue and still not fit, leaving the loop below to
    // call front() on an empty deque.
    if (bytes == 0 || bytes > kKeptBytes) {
      dropped.push_back(std::move(kept));
      return dropped;
    }
    std::lock_guard lock(mutex_);
    // With two entries of 100 MiB held, a third makes 300, over 256, so the oldest goes and 200
    // remain.
    while (bytes_ + bytes > kKeptBytes) {
      bytes_ -= BytesOf(kept_.front());
      dropped.push_back(std::move(kept_.front()));
      kept_.pop_front();
    }
    bytes_ += bytes;
    kept_.push_back(std::move(kept));
    return dropped;
  }

 private:
  std::mutex mutex_;
  std::deque<Kept> kept_;  // oldest first
  std::size_t bytes_ = 0;
};

Pool& ThePool() {
  // Never destroyed: threads may still give memory back at exit.
  static Pool* const pool = new Pool();
  return *pool;
}

}  // namespace

Surface TakeSurface(int width, int height) {
  std::optional<Surface> kept =
      ThePool().Take<Surface>([&](const Surface& s) { return Fits(s, width, height); });
  if (kept) return *std::move(kept);
  return Surface::Uninitialized(width, height);
}

void KeepSurface(Surface surface) {
  std::vector<Kept> dropped = ThePool().Keep(std::move(surface));
}

ByteBuffer TakeBuffer(std::size_t size) {
  std::optional<ByteBuffer> kept =
      ThePool().Take<ByteBuffer>([&](const ByteBuffer& b) { return b.size == size; });
  if (kept) return *std::move(kept);
  // Left undefined: the pages are provided where they are first written.
  return {std::unique_ptr<std::uint8_t[]>(new std::uint8_t[size]), size};
}

void KeepBuffer(ByteBuffer buffer) {
  std::vector<Kept> dropped = ThePool().Keep(std::move(buffer));
}

}  // namespace tramelle::python
