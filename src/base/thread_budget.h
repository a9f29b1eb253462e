// A count of threads that the pieces of work of a process share: each takes
// what it wants of what is left, maybe nothing, and gives it back when done,
// so that pictures worked on side by side (a batch's jobs, a script's
// threads) share the machine rather than each starting a thread per core.
// What a piece of work is granted changes how long it takes, never what it
// makes.
#pragma once

#include <algorithm>
#include <mutex>
#include <thread>

namespace tramelle {

class ThreadBudget {
 public:
  explicit ThreadBudget(int threads) : left_(threads) {}
  ThreadBudget(const ThreadBudget&) = delete;
  ThreadBudget& operator=(const ThreadBudget&) = delete;

  // Up to `wanted` threads, maybe none.
  int Take(int wanted) {
    const std::lock_guard lock(mutex_);
    const int granted = std::clamp(left_, 0, std::max(wanted, 0));
    left_ -= granted;
    return granted;
  }
  void Give(int threads) {
    const std::lock_guard lock(mutex_);
    left_ += threads;
  }
  int left() {
    const std::lock_guard lock(mutex_);
    return left_;
  }

 private:
  std::mutex mutex_;
  int left_;
};

// Threads taken from a budget for as long as the grant lives.
class ThreadGrant {
 public:
  ThreadGrant(ThreadBudget& budget, int wanted) : budget_(budget), count_(budget.Take(wanted)) {}
  ~ThreadGrant() { budget_.Give(count_); }
  ThreadGrant(const ThreadGrant&) = delete;
  ThreadGrant& operator=(const ThreadGrant&) = delete;

  int count() const { return count_; }

 private:
  ThreadBudget& budget_;
  int count_;
};

inline int HardwareThreads() {
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace tramelle
