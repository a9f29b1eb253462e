#include "dither/internal/diffusion_lanes.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "dither/internal/kernel_set.h"
#include "dither/internal/row_wavefront.h"

namespace tramelle::detail {
namespace {

// The nearest-level division for every step 1..255, found once.
std::optional<LaneDivision> NearestDivision(int step) {
  static const auto divisions = [] {
    std::array<std::optional<LaneDivision>, 256> found;
    for (int s = 1; s <= 255; ++s) {
      found[static_cast<std::size_t>(s)] = FindLaneDivision(2 * s, 2 * 255 + s - 1);
    }
    return found;
  }();
  return divisions[static_cast<std::size_t>(step)];
}

// The levels of a set as a step and a count, if they are 0, step, ...; the
// form every level count gives, checked rather than assumed. Only the x86
// lanes read it.
[[maybe_unused]] std::optional<LaneLevels> LevelsOf(const std::vector<int>& set) {
  if (set.size() < 2 || set.front() != 0) return std::nullopt;
  const int step = set[1];
  for (std::size_t i = 0; i < set.size(); ++i) {
    if (set[i] != static_cast<int>(i) * step) return std::nullopt;
  }
  const std::optional<LaneDivision> nearest = NearestDivision(step);
  if (!nearest) return std::nullopt;
  return LaneLevels{step, static_cast<int>(set.size()) - 1, *nearest};
}

}  // namespace

namespace {

// Band `band`'s link: its hand-over in slot band mod slots, the band above's
// in the slot before, and their progress on the wavefront.
class WavefrontLink final : public LaneBandLink {
 public:
  WavefrontLink(RowWavefront& wavefront, int band) : wavefront_(wavefront), band_(band) {}

  int WaitForAbove(int count) override { return wavefront_.WaitFor(band_ - 1, count); }
  void Publish(int count) override { wavefront_.Publish(band_, count); }

 private:
  RowWavefront& wavefront_;
  int band_;
};

// The lanes' run over a picture of `width` x `height`, each worker's loops
// from make_bands(run); false where the run does not fit them.
template <typename MakeBands>
bool DiffuseInLanesWith(int width, int height, const std::array<std::vector<int>, 3>& level_sets,
                        int threads, const MakeBands& make_bands) {
  assert(threads >= 1);
  if (width > kLaneMaxWidth) return false;
  LaneRun run{};
  for (std::size_t c = 0; c < 3; ++c) {
    const std::optional<LaneLevels> levels = LevelsOf(level_sets[c]);
    if (!levels) return false;
    run.channels[c] = *levels;
  }
  const int bands = (height + kLaneRows - 1) / kLaneRows;
  threads = std::clamp(threads, 1, bands);
  // A band writes its hand-over into the slot that band - (threads + 1) wrote
  // and band - threads read, which is done by the time band is taken.
  const int slots = threads + 1;
  const std::size_t slot_size = LaneHandOverSize(width);
  std::vector<std::int16_t> hand_overs(slot_size * static_cast<std::size_t>(slots), 0);
  const auto slot = [&](int band) {
    return hand_overs.data() + slot_size * static_cast<std::size_t>(band % slots);
  };
  std::vector<std::unique_ptr<LaneBands>> workers(static_cast<std::size_t>(threads));
  RowWavefront wavefront(bands, width);
  RunWavefrontOnWorkers(bands, threads, [&](int band, int worker) {
    std::unique_ptr<LaneBands>& loops = workers[static_cast<std::size_t>(worker)];
    if (!loops) loops = make_bands(run);
    if (band >= threads) wavefront.WaitFor(band - threads, width);
    WavefrontLink link(wavefront, band);
    link.above = band == 0 ? nullptr : slot(band - 1);
    link.below = slot(band);
    loops->Diffuse(band, link);
    wavefront.Publish(band, width);
  });
  return true;
}

}  // namespace

bool DiffuseInLanes(const Surface& source, Surface& canvas, DiffusionKernel kernel,
                    const std::array<std::vector<int>, 3>& level_sets, InstructionSet set,
                    int threads) {
  assert(IsAvailable(set));
  const auto make_bands = KernelsFor(set).make_lane_bands;
  if (make_bands == nullptr) return false;
  return DiffuseInLanesWith(
      source.width(), source.height(), level_sets, threads,
      [&](const LaneRun& run) { return make_bands(source, canvas, kernel, run); });
}

bool DiffuseInLanes(GreyPlane source, MutableGreyPlane canvas, DiffusionKernel kernel,
                    const std::array<std::vector<int>, 3>& level_sets, InstructionSet set,
                    int threads) {
  assert(IsAvailable(set));
  const auto make_bands = KernelsFor(set).make_grey_lane_bands;
  if (make_bands == nullptr) return false;
  return DiffuseInLanesWith(
      source.width(), source.height(), level_sets, threads,
      [&](const LaneRun& run) { return make_bands(source, canvas, kernel, run); });
}

}  // namespace tramelle::detail
