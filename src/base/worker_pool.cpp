#include "base/worker_pool.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace tramelle {
namespace {

// Counts a split's calls on other threads down to zero.
class Latch {
 public:
  explicit Latch(int count) : left_(count) {}

  void CountDown() {
    // Notified under the lock: the waiter cannot return, and the latch go,
    // before the notification is over.
    std::lock_guard lock(mutex_);
    if (--left_ == 0) done_.notify_all();
  }

  void Wait() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return left_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  int left_;
};

// One kept thread and the call it is given.
struct Worker {
  std::mutex mutex;
  std::condition_variable woken;
  const std::function<void(int)>* work = nullptr;  // null while waiting
  int index = 0;
  Latch* latch = nullptr;
};

class WorkerPool {
 public:
  // Gives work(index) to a waiting or new thread; false when none can be had.
  bool Start(const std::function<void(int)>& work, int index, Latch& latch) {
    Worker* worker = nullptr;
    {
      std::lock_guard lock(mutex_);
      if (!waiting_.empty()) {
        worker = waiting_.back();
        waiting_.pop_back();
      }
    }
    if (worker == nullptr) {
      worker = new Worker();
      try {
        std::thread(&WorkerPool::Serve, this, worker).detach();
      } catch (const std::system_error&) {
        delete worker;
        return false;
      }
    }
    {
      std::lock_guard lock(worker->mutex);
      worker->work = &work;
      worker->index = index;
      worker->latch = &latch;
    }
    worker->woken.notify_one();
    return true;
  }

 private:
  void Serve(Worker* worker) {
    for (;;) {
      const std::function<void(int)>* work = nullptr;
      int index = 0;
      Latch* latch = nullptr;
      {
        std::unique_lock lock(worker->mutex);
        worker->woken.wait(lock, [&] { return worker->work != nullptr; });
        work = worker->work;
        index = worker->index;
        latch = worker->latch;
        worker->work = nullptr;
      }
      (*work)(index);
      // Waiting again before the split hears it is done, so that a split
      // right after this one finds the thread instead of starting another.
      {
        std::lock_guard lock(mutex_);
        waiting_.push_back(worker);
      }
      latch->CountDown();
    }
  }

  std::mutex mutex_;
  std::vector<Worker*> waiting_;
};

WorkerPool& Pool() {
  // Never destroyed: its threads wait on it until the process ends.
  static WorkerPool* const pool = new WorkerPool();
  return *pool;
}

}  // namespace

void RunOnWorkers(int workers, const std::function<void(int)>& work) {
  if (workers <= 1) {
    if (workers == 1) work(0);
    return;
  }
  Latch latch(workers - 1);
  std::vector<int> refused;
  for (int w = 1; w < workers; ++w) {
    if (!Pool().Start(work, w, latch)) {
      refused.push_back(w);
      latch.CountDown();
    }
  }
  work(0);
  for (const int w : refused) work(w);
  latch.Wait();
}

}  // namespace tramelle
