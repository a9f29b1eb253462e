// The time bounds of the tests that check a piece of work stays bounded are
// set for an optimised build on a loaded machine. A sanitizer or an
// unoptimised build runs the same work several times slower, so there the
// bounds are wider by kTimeScale; they still catch work that grows without
// bound, which costs minutes.
#pragma once

#include <time.h>

namespace tramelle::testing {

// Processor time of the whole process, every thread's: the work a piece of
// code does, which a machine loaded by other jobs stretches far less than
// the wall clock. Differences of it bound the work of the code between.
inline double ProcessSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

#if defined(__SANITIZE_ADDRESS__) || !defined(__OPTIMIZE__)
inline constexpr double kTimeScale = 10;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr double kTimeScale = 10;
#else
inline constexpr double kTimeScale = 1;
#endif
#else
inline constexpr double kTimeScale = 1;
#endif

}  // namespace tramelle::testing
