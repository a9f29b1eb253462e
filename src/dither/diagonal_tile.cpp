#include "dither/diagonal_tile.h"

#include <cassert>

#include "dither/internal/periodic_cuts.h"
#include "dither/internal/row_decider.h"

namespace tramelle {

void RenderDiagonalTile(const Surface& source, Surface& canvas, const ChannelCounts& counts,
                        const DiagonalTileParams& params) {
  const int n = params.n;
  assert(source.SameSize(canvas));
  assert(n > 3);
  // The carried row start amounts to j = ((x + (n - 3) * y) mod n) + 1: one
  // ramp, each row reading it n - 3 pixels further on.
  const detail::RowDecider decider(counts, params.light);
  const detail::PeriodicCuts ramp(decider, n, 1, n - 3,
                                  [n](int i, int) { return DiagonalRampThreshold(n, i); });
  const int bands = detail::BandCount(source.pixel_count(), source.height(), params.threads);
  detail::RenderInBands(source.height(), bands, [&](int first_row, int end_row) {
    for (int y = first_row; y < end_row; ++y)
      ramp.DecideRow(decider, y, source.Row(y), canvas.Row(y));
  });
}

}  // namespace tramelle
