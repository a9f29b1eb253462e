// Working on a picture in bands of whole rows, one band per thread.
//
// Every engine decides a pixel from its own position and inputs alone, so a
// picture split into disjoint bands comes out the same however it is split
// and whichever thread finishes first. Threads pay only on large pictures:
// below about a megapixel a whole render is over before a thread would start.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <system_error>
#include <vector>

#include "base/joining_thread.h"
#include "base/thread_budget.h"

namespace tramelle {

// A thread count for a render: let the engine choose from the picture's size.
inline constexpr int kAutoThreads = 0;

namespace detail {

inline constexpr std::size_t kThreadedPixels = std::size_t{1} << 20;
inline constexpr std::size_t kPixelsPerBand = std::size_t{1} << 19;
inline constexpr int kMaxBands = 32;

// How many bands a picture of `pixels` pixels and `rows` rows is rendered in:
// `threads` of them when given, else one below about a megapixel and one per
// hardware thread (but no band under half a megapixel) above.
inline int BandCount(std::size_t pixels, int rows, int threads) {
  int bands = threads;
  if (threads == kAutoThreads) {
    if (pixels < kThreadedPixels) return 1;
    const int hardware = HardwareThreads();
    bands = static_cast<int>(
        std::min<std::size_t>(static_cast<std::size_t>(hardware), pixels / kPixelsPerBand));
  }
  return std::clamp(bands, 1, std::max(1, std::min(rows, kMaxBands)));
}

// Calls render_rows(first_row, end_row) for `bands` disjoint bands that cover
// rows 0..height-1, each on its own thread but the first, which runs on the
// caller's. A band whose thread cannot be started runs on the caller's too.
template <typename RenderRows>
void RenderInBands(int height, int bands, const RenderRows& render_rows) {
  const auto band_start = [&](int band) {
    return static_cast<int>(static_cast<std::int64_t>(height) * band / bands);
  };
  std::vector<JoiningThread> workers;
  workers.reserve(static_cast<std::size_t>(bands));
  for (int band = 1; band < bands; ++band) {
    try {
      workers.emplace_back(render_rows, band_start(band), band_start(band + 1));
    } catch (const std::system_error&) {
      render_rows(band_start(band), band_start(band + 1));
    }
  }
  render_rows(0, band_start(1));
}

}  // namespace detail
}  // namespace tramelle
