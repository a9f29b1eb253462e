#include "surface_pool.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

namespace tramelle::python {
namespace {

std::size_t BytesOf(const Surface& surface) { return surface.pixel_count() * sizeof(ColourWord); }

class SurfacePool {
 public:
  Surface Take(int width, int height) {
    std::lock_guard lock(mutex_);
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
      if (it->width() == width && it->height() == height) {
        Surface found = std::move(*it);
        kept_.erase(it);
        bytes_ -= BytesOf(found);
        return found;
      }
    }
    return Surface();
  }

  // The surfaces dropped to make room, for the caller to free unlocked.
  std::vector<Surface> Keep(Surface surface) {
    std::vector<Surface> dropped;
    const std::size_t bytes = BytesOf(surface);
    if (bytes == 0 || bytes > kKeptBytes) {
      dropped.push_back(std::move(surface));
      return dropped;
    }
    std::lock_guard lock(mutex_);
    while (bytes_ + bytes > kKeptBytes) {
      bytes_ -= BytesOf(kept_.front());
      dropped.push_back(std::move(kept_.front()));
      kept_.pop_front();
    }
    bytes_ += bytes;
    kept_.push_back(std::move(surface));
    return dropped;
  }

 private:
  std::mutex mutex_;
  std::deque<Surface> kept_;  // oldest first
  std::size_t bytes_ = 0;
};

SurfacePool& Pool() {
  // Never destroyed: threads may still give surfaces back at exit.
  static SurfacePool* const pool = new SurfacePool();
  return *pool;
}

}  // namespace

Surface TakeSurface(int width, int height) {
  Surface kept = Pool().Take(width, height);
  if (kept.pixel_count() > 0) return kept;
  return Surface::Uninitialized(width, height);
}

void KeepSurface(Surface surface) {
  std::vector<Surface> dropped = Pool().Keep(std::move(surface));
}

}  // namespace tramelle::python
