#include "dither/white_noise.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dither/internal/random_jump.h"
#include "dither/internal/row_decider.h"

namespace tramelle {
namespace {

constexpr std::uint32_t kSeed = 7;

constexpr bool ScaledDrawsAreTheThresholds() {
  for (int r = 0; r <= RandomSource::kMax; ++r) {
    if (detail::ScaleDraw(r, detail::kWhiteNoiseScale) != WhiteNoiseThreshold(r)) return false;
  }
  return true;
}
static_assert(ScaledDrawsAreTheThresholds());

}  // namespace

int WhiteNoiseThresholdAt(int x, int y, int width) {
  const std::uint64_t index = static_cast<std::uint64_t>(y) * static_cast<std::uint64_t>(width) +
                              static_cast<std::uint64_t>(x);
  const std::uint32_t state = detail::RandomSteps(index + 1)(kSeed);
  return WhiteNoiseThreshold(detail::DrawOfState(state));
}

void RenderWhiteNoise(const Surface& source, Surface& canvas, const ChannelCounts& counts,
                      const WhiteNoiseParams& params) {
  RandomSource& random = params.random;
  assert(source.SameSize(canvas));
  random.Seed(kSeed);
  const std::uint32_t seeded = random.state();
  const detail::RowDecider decider(counts, params.light);
  const auto width = static_cast<std::size_t>(source.width());
  const detail::AffineStep next_row = detail::RandomSteps(width);
  const int bands = detail::BandCount(source.pixel_count(), source.height(), params.threads);
  detail::RenderInBands(source.height(), bands, [&](int first_row, int end_row) {
    std::vector<std::uint8_t> thresholds(width);
    // The state before the first draw of the band's first row.
    std::uint32_t state =
        detail::RandomSteps(static_cast<std::uint64_t>(first_row) * width)(seeded);
    for (int y = first_row; y < end_row; ++y) {
      detail::ScaledDraws(state, detail::kWhiteNoiseScale, thresholds, decider.kernel());
      decider.DecideByThresholds(source.Row(y), thresholds, canvas.Row(y));
      state = next_row(state);
    }
  });
  random.Seed(detail::RandomSteps(source.pixel_count())(seeded));
}

}  // namespace tramelle
