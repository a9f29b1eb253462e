// The memory budget of a batch: how many pictures run at once.
#include "cli/memory_budget.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace tramelle::cli {
namespace {

// Runs pictures of `needs` on `workers` threads, each holding its need for a
// moment; returns the most held at once.
std::int64_t MostHeld(std::int64_t budget_bytes, const std::vector<std::int64_t>& needs,
                      int workers) {
  MemoryBudget budget(budget_bytes);
  std::atomic<std::size_t> next{0};
  {
    std::vector<std::jthread> threads;
    for (int k = 0; k < workers; ++k) {
      threads.emplace_back([&] {
        for (std::size_t i; (i = next.fetch_add(1)) < needs.size();) {
          budget.Take(needs[i]);
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
          budget.Give(needs[i]);
        }
      });
    }
  }
  EXPECT_EQ(next.load(), needs.size() + static_cast<std::size_t>(workers));
  return budget.peak();
}

TEST(MemoryBudget, FewerPicturesAtOnceWhenTheyAreLarge) {
  struct Case {
    const char* name;
    std::int64_t budget;
    std::vector<std::int64_t> needs;
    int workers;
    std::int64_t most;   // the most that may be held at once
    std::int64_t least;  // and what is surely held at some time
  };
  const Case cases[] = {
      {"small pictures use every worker", 1000, std::vector<std::int64_t>(40, 10), 8, 80, 20},
      {"large ones run two at a time", 1000, std::vector<std::int64_t>(20, 400), 8, 800, 400},
      {"one larger than the budget runs alone", 1000, {5000, 5000, 5000}, 4, 5000, 5000},
      {"a mix stays within", 1000, {900, 50, 50, 600, 300, 100, 900, 10, 10, 10}, 6, 1000, 900},
  };
  for (const Case& c : cases) {
    const std::int64_t most = MostHeld(c.budget, c.needs, c.workers);
    EXPECT_LE(most, c.most) << c.name;
    EXPECT_GE(most, c.least) << c.name;
  }
}

// A small picture that would fit waits behind a large one that came first,
// so that the large one is not passed over for as long as small ones come.
TEST(MemoryBudget, ServesInTheOrderOfComing) {
  MemoryBudget budget(1000);
  budget.Take(900);
  std::atomic<bool> large_in{false};
  std::atomic<bool> small_in{false};
  std::jthread large([&] {
    budget.Take(500);
    large_in = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the large one waits
  std::jthread small([&] {
    budget.Take(50);
    small_in = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(large_in.load());
  EXPECT_FALSE(small_in.load());
  budget.Give(900);
  large.join();
  small.join();
  EXPECT_TRUE(large_in.load() && small_in.load());
  EXPECT_EQ(budget.peak(), 900);
}

void LimitAddressSpace(rlim_t bytes) {
  const rlimit limit = {.rlim_cur = bytes, .rlim_max = bytes};
  setrlimit(RLIMIT_AS, &limit);
}

TEST(MemoryBudget, TheDefaultIsAQuarterOfTheAddressSpaceLimitWhenThatIsLeast) {
  const std::int64_t unlimited = DefaultMemoryBudget();
  EXPECT_GT(unlimited, 0);
  EXPECT_EXIT(
      {
        LimitAddressSpace(rlim_t{1} << 30);
        // _exit: no exit handler (a leak check) needs memory under the limit.
        _exit(DefaultMemoryBudget() == std::min(unlimited, std::int64_t{1} << 28) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tramelle::cli
