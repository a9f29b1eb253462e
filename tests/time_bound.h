// The time bounds of the tests that check a piece of work stays bounded are
// set for an optimised build on a loaded machine. A sanitizer or an
// unoptimised build runs the same work several times slower, so there the
// bounds are wider by kTimeScale; they still catch work that grows without
// bound, which costs minutes.
#pragma once

namespace tramelle::testing {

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
