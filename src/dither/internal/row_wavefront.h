// Rows worked on several threads at once, each row trailing the one above.
//
// A method whose pixel (x, y) needs only what row y - 1 has done up to
// x + lag - 1 (and, through it, the rows before) can work several rows at
// once: row y follows row y - 1 at least `lag` pixels behind. Each row tells
// how far it has come in chunks; a row that catches up with the one above
// spins briefly, then sleeps until told, so that the row it waits for gets on
// even with more threads than free cores. Rows are taken in order by
// whichever thread is free, so a thread that cannot be started only slows the
// render. (A "row" here is whatever the caller works as one: a band of
// picture rows, say.)
//
// Memory order: a row's progress is stored (release, or stronger) after its
// pixels' writes and read with acquire before the next row's reads, so everything
// row y - 1 wrote before it reached x is visible to row y from x on, and by
// the chain of rows, everything the rows before it wrote.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

#include "base/joining_thread.h"

namespace tramelle::detail {

class RowWavefront {
 public:
  RowWavefront(int height, int width) : width_(width), done_(static_cast<std::size_t>(height)) {}

  // Waits until row y has done its first min(count, width) pixels (in its
  // order of work) and returns how many it has done by then.
  int WaitFor(int y, int count) const {
    Progress& row = done_[static_cast<std::size_t>(y)];
    const int wanted = std::min(count, width_);
    int seen = row.pixels.load(std::memory_order_acquire);
    for (int spin = 0; seen < wanted && spin < kSpins; ++spin) {
      Pause();
      seen = row.pixels.load(std::memory_order_acquire);
    }
    if (seen >= wanted) return seen;
    // Asleep, the core is free for the row waited for. The sleeper is counted
    // before the last look, and the progress stored before the count is read,
    // so either the row sees the sleeper or the sleeper sees the progress.
    row.sleepers.fetch_add(1, std::memory_order_seq_cst);
    seen = row.pixels.load(std::memory_order_seq_cst);
    while (seen < wanted) {
      row.pixels.wait(seen, std::memory_order_acquire);
      seen = row.pixels.load(std::memory_order_acquire);
    }
    row.sleepers.fetch_sub(1, std::memory_order_relaxed);
    return seen;
  }

  // Row y has done its first `count` pixels.
  void Publish(int y, int count) {
    Progress& row = done_[static_cast<std::size_t>(y)];
    row.pixels.store(count, std::memory_order_seq_cst);
    if (row.sleepers.load(std::memory_order_seq_cst) > 0) row.pixels.notify_all();
  }

 private:
  static constexpr int kSpins = 2048;  // some tens of microseconds

  static void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }

  // One cache line each, so that a row's stores do not slow its neighbours'.
  struct alignas(64) Progress {
    std::atomic<int> pixels{0};
    std::atomic<int> sleepers{0};
  };

  int width_;
  mutable std::vector<Progress> done_;
};

// Calls work_row(y, worker) for every row 0..height-1 on `threads` threads
// (the caller's among them), each taking the next row not yet taken; worker
// is the taking thread's number, 0..threads-1, so that each may keep state
// of its own. work_row must wait on the wavefront for what it needs of the
// rows above, publish its own progress, and publish the whole width last.
inline void RunWavefrontOnWorkers(int height, int threads,
                                  const std::function<void(int, int)>& work_row) {
  std::atomic<int> next{0};
  const auto work = [&](int worker) {
    for (int y = next.fetch_add(1, std::memory_order_relaxed); y < height;
         y = next.fetch_add(1, std::memory_order_relaxed)) {
      work_row(y, worker);
    }
  };
  std::vector<JoiningThread> workers;
  workers.reserve(static_cast<std::size_t>(std::max(0, threads - 1)));
  for (int t = 1; t < threads; ++t) {
    try {
      workers.emplace_back(work, t);
    } catch (const std::system_error&) {
      break;  // the threads started, and the caller's, take every row
    }
  }
  work(0);
}

// The same for work that keeps no state of its own.
inline void RunWavefront(int height, int threads, const std::function<void(int)>& work_row) {
  RunWavefrontOnWorkers(height, threads, [&](int y, int) { work_row(y); });
}

}  // namespace tramelle::detail
