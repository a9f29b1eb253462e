// The threads error diffusion adds to its caller's when the count is left
// to it. A band that waits for the band above spins, so diffusions running
// side by side (a script's threads, a batch's jobs) that each started a
// thread per core would spin against each other; they share one per
// hardware thread instead, and a diffusion that finds none left runs on its
// caller's thread alone. The pixels do not depend on the count.
#pragma once

#include "base/thread_budget.h"

namespace tramelle::detail {

inline ThreadBudget& DiffusionThreadBudget() {
  static ThreadBudget budget(HardwareThreads());
  return budget;
}

}  // namespace tramelle::detail
