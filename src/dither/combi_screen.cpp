#include "dither/combi_screen.h"

#include <cassert>
#include <cstddef>

#include "dither/internal/periodic_cuts.h"
#include "dither/internal/row_decider.h"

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

void RenderCombiScreen(const Surface& source, Surface& canvas, const ChannelCounts& counts,
                       const CombiScreenParams& params) {
  assert(source.SameSize(canvas));
  // The carried offset amounts to j = (x + 2 * y) mod 5, so the levels repeat
  // every 20 pixels along a row and every 5 rows.
  const detail::RowDecider decider(counts, params.light);
  const detail::PeriodicCuts pattern(decider, kPatternWidth, kPatternHeight, 0,
                                     CombiScreenThresholdAt);
  const int bands = detail::BandCount(source.pixel_count(), source.height(), params.threads);
  detail::RenderInBands(source.height(), bands, [&](int first_row, int end_row) {
    for (int y = first_row; y < end_row; ++y)
      pattern.DecideRow(decider, y, source.Row(y), canvas.Row(y));
  });
}

}  // namespace tramelle
