#include "dither/combi_screen.h"

#include <cassert>
#include <cstddef>

#include "dither/internal/periodic_cuts.h"

namespace tramelle {
namespace {

constexpr bool EachBaseRankFiveTimes() {
  std::array<int, 4> seen{};
  for (const auto& row : kCombiScreenTable) {
    for (int rank : row) ++seen[static_cast<std::size_t>(rank)];
  }
  return seen == std::array<int, 4>{5, 5, 5, 5};
}
static_assert(EachBaseRankFiveTimes());

// CombiScreenIndex repeats every 20 columns and 5 rows, the offset every 5
// of either.
constexpr int kPatternWidth = 20;
constexpr int kPatternHeight = kCombiOffsetPeriod;

}  // namespace

std::unique_ptr<RowBandRenderer> MakeCombiScreenBands(const ChannelCounts& counts,
                                                      const CombiScreenParams& params) {
  // The carried offset amounts to j = (x + 2 * y) mod 5, so the levels repeat
  // every 20 pixels along a row and every 5 rows.
  return std::make_unique<detail::PeriodicRows>(counts, params.light, params.strength,
                                                kPatternWidth, kPatternHeight, 0,
                                                CombiScreenThresholdAt);
}

void RenderCombiScreen(const Surface& source, Surface& canvas, const ChannelCounts& counts,
                       const CombiScreenParams& params) {
  assert(source.SameSize(canvas));
  const std::unique_ptr<RowBandRenderer> pattern = MakeCombiScreenBands(counts, params);
  detail::RenderSurfaceInBands(
      *pattern, source, canvas,
      detail::BandCount(source.pixel_count(), source.height(), params.threads));
}

}  // namespace tramelle
