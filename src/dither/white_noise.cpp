/*
 * Renders white noise in bands of rows, with the generator's state computed for any pixel by a
 * jump instead of by drawing up to it. MakeWhiteNoiseBands seeds the caller's source, stores the
 * seeded state in the renderer and moves the source on to its end state at once. RenderBand works
 * from the stored state alone, so no band waits for another's draws, and RenderWhiteNoise runs the
 * same renderer over a whole picture.
 */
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

// Rendering goes through the scaled draws and WhiteNoiseThresholdAt through WhiteNoiseThreshold,
// so the two must agree for each possible draw. For r = 16384 the formula gives 127.5, cut to 127.
constexpr bool ScaledDrawsAreTheThresholds() {
  for (int r = 0; r <= RandomSource::kMax; ++r) {
    if (detail::ScaleDraw(r, detail::kWhiteNoiseScale) != WhiteNoiseThreshold(r)) return false;
  }
  return true;
}
static_assert(ScaledDrawsAreTheThresholds());

class WhiteNoiseRows final : public RowBandRenderer {
 public:
  WhiteNoiseRows(std::uint32_t seeded, const ChannelCounts& counts, Light light, double strength)
      : seeded_(seeded), decider_(counts, light, strength) {}

  bool AnyOrder() const override { return true; }

  void RenderBand(int first_row, int rows, std::span<const ColourWord> in,
                  std::span<ColourWord> out) override {
    // The band's spans hold whole rows, so the width follows from their size; `rows` must not be
    // 0.
    const std::size_t width = in.size() / static_cast<std::size_t>(rows);
    const detail::AffineStep next_row = detail::RandomSteps(width);
    std::vector<std::uint8_t> thresholds(width);
    // The state before the first draw of the band's first row.
    std::uint32_t state =
        detail::RandomSteps(static_cast<std::uint64_t>(first_row) * width)(seeded_);
    for (int k = 0; k < rows; ++k) {
      const std::size_t at = static_cast<std::size_t>(k) * width;
      // `state` still stands before this row's first draw here; the jump by `width` below then
      // lands before the next row's.
      detail::ScaledDraws(state, detail::kWhiteNoiseScale, thresholds, decider_.instruction_set());
      decider_.DecideByThresholds(in.subspan(at, width), thresholds, out.subspan(at, width));
      state = next_row(state);
    }
  }

 private:
  std::uint32_t seeded_;  // the state after seeding, before the first draw
  detail::RowDecider decider_;
};

}  // namespace

int WhiteNoiseThresholdAt(int x, int y, int width) {
  // Widened before the multiplication, so a large picture's index does not overflow int.
  const std::uint64_t index = static_cast<std::uint64_t>(y) * static_cast<std::uint64_t>(width) +
                              static_cast<std::uint64_t>(x);
  // A draw's state is the one after its step, hence the + 1: pixel (2, 1) of a picture 10 wide has
  // index 12 and needs 13 steps.
  const std::uint32_t state = detail::RandomSteps(index + 1)(kSeed);
  return WhiteNoiseThreshold(detail::DrawOfState(state));
}

std::unique_ptr<RowBandRenderer> MakeWhiteNoiseBands(int width, int height,
                                                     const ChannelCounts& counts,
                                                     const WhiteNoiseParams& params) {
  RandomSource& random = params.random;
  random.Seed(kSeed);
  const std::uint32_t seeded = random.state();
  // Seeding with the computed state stands in for width * height draws. It replaces the seeded
  // state, which therefore has to be read first.
  random.Seed(detail::RandomSteps(static_cast<std::uint64_t>(width) *
                                  static_cast<std::uint64_t>(height))(seeded));
  return std::make_unique<WhiteNoiseRows>(seeded, counts, params.light, params.strength);
}

void RenderWhiteNoise(const Surface& source, Surface& canvas, const ChannelCounts& counts,
                      const WhiteNoiseParams& params) {
  assert(source.SameSize(canvas));
  const std::unique_ptr<RowBandRenderer> noise =
      MakeWhiteNoiseBands(source.width(), source.height(), counts, params);
  detail::RenderSurfaceInBands(
      *noise, source, canvas,
      detail::BandCount(source.pixel_count(), source.height(), params.threads));
}

}  // namespace tramelle
