// How much memory the pictures of a batch hold at once.
//
// Each picture of a batch takes its share of a budget before it starts and
// gives it back when it ends; a picture waits while what the others hold
// leaves too little for it. A picture larger than the whole budget runs
// alone, so that every picture runs.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace tramelle::cli {

// The default budget: a quarter of the least of the machine's memory, the
// memory limit of the process's control group and its address-space limit
// (ulimit -v), so that the rest stays for the program, the libraries, the
// threads and the other programs of the machine.
std::int64_t DefaultMemoryBudget();

// Under an address-space limit, lets the allocator keep only a few arenas:
// glibc's take 64 MB of address space for each thread that allocates, which
// the budget does not count and the limit soon runs out of. Called before
// the batch's threads start.
void FitAllocatorToAddressSpace();

class MemoryBudget {
 public:
  explicit MemoryBudget(std::int64_t bytes) : bytes_(bytes) {}

  // Waits until `bytes` fit beside what is held, or nothing is held, then
  // holds them. Takers are served in the order they came, so that a large
  // picture is not passed over by smaller ones again and again.
  void Take(std::int64_t bytes);
  void Give(std::int64_t bytes);

  // The most held at once so far.
  std::int64_t peak() const;

 private:
  const std::int64_t bytes_;
  mutable std::mutex mutex_;
  std::condition_variable freed_;
  std::int64_t held_ = 0;
  std::int64_t peak_ = 0;
  std::uint64_t next_ticket_ = 0;  // of the next taker to come
  std::uint64_t serving_ = 0;      // the ticket whose turn it is
};

}  // namespace tramelle::cli
