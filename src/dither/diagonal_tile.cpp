#include "dither/diagonal_tile.h"

#include <cassert>

#include "dither/internal/periodic_cuts.h"

namespace tramelle {

std::unique_ptr<RowBandRenderer> MakeDiagonalTileBands(const ChannelCounts& counts,
                                                       const DiagonalTileParams& params) {
  const int n = params.n;
  assert(n > 3);
  // The carried row start amounts to j = ((x + (n - 3) * y) mod n) + 1: one
  // ramp, each row reading it n - 3 pixels further on.
  return std::make_unique<detail::PeriodicRows>(
      counts, params.light, params.strength, n, 1, n - 3,
      [n](int i, int) { return DiagonalRampThreshold(n, i); });
}

void RenderDiagonalTile(const Surface& source, Surface& canvas, const ChannelCounts& counts,
                        const DiagonalTileParams& params) {
  assert(source.SameSize(canvas));
  const std::unique_ptr<RowBandRenderer> ramp = MakeDiagonalTileBands(counts, params);
  detail::RenderSurfaceInBands(
      *ramp, source, canvas,
      detail::BandCount(source.pixel_count(), source.height(), params.threads));
}

}  // namespace tramelle
