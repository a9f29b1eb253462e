/*
 * Works out how many bytes a batch may hold and makes pictures wait for their share. Each probe
 * answers INT64_MAX when it finds no limit, so the smallest of the three wins and is quartered.
 * Take and Give share the held count under one mutex, and each Take needs a later Give of the same
 * bytes.
 */
#include "cli/memory_budget.h"

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>

namespace tramelle::cli {
namespace {

std::int64_t PhysicalMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page_size <= 0) return INT64_MAX;
  return static_cast<std::int64_t>(pages) * page_size;
}

// memory.max of the control group (version 2) the process runs in; "max"
// or no such file means no limit.
std::int64_t ControlGroupLimit() {
  std::ifstream groups("/proc/self/cgroup");
  std::string line;
  while (std::getline(groups, line)) {
    if (!line.starts_with("0::")) continue;
    std::ifstream limit("/sys/fs/cgroup" + line.substr(3) + "/memory.max");
    std::int64_t bytes = 0;
    if (limit >> bytes && bytes > 0) return bytes;
  }
  return INT64_MAX;
}

std::int64_t AddressSpaceLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return INT64_MAX;
  return static_cast<std::int64_t>(std::min<rlim_t>(limit.rlim_cur, INT64_MAX));
}

}  // namespace

std::int64_t DefaultMemoryBudget() {
  return std::min({PhysicalMemory(), ControlGroupLimit(), AddressSpaceLimit()}) / 4;
}

void FitAllocatorToAddressSpace() {
  if (AddressSpaceLimit() != INT64_MAX) mallopt(M_ARENA_MAX, 2);
}

void MemoryBudget::Take(std::int64_t bytes) {
  std::unique_lock lock(mutex_);
  const std::uint64_t ticket = next_ticket_++;
  // Only the ticket being served may pass, so a large request holds back later small ones. With a
  // budget of 100 and 60 held, 50 waits until at most 50 is held, and 150 waits for 0.
  freed_.wait(lock, [&] { return serving_ == ticket && (held_ == 0 || held_ + bytes <= bytes_); });
  held_ += bytes;
  peak_ = std::max(peak_, held_);
  ++serving_;
  lock.unlock();
  freed_.notify_all();  // the next in turn may fit too
}

void MemoryBudget::Give(std::int64_t bytes) {
  {
    const std::lock_guard lock(mutex_);
    held_ -= bytes;
  }
  // Waking a single waiter could pick one whose turn it is not.
  freed_.notify_all();
}

std::int64_t MemoryBudget::peak() const {
  const std::lock_guard lock(mutex_);
  return peak_;
}

}  // namespace tramelle::cli
