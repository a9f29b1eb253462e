#include "dither/internal/diffusion_lanes.h"

#include <cassert>
#include <cstddef>

#include "dither/internal/kernel_set.h"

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

bool DiffuseInLanes(const Surface& source, Surface& canvas, DiffusionKernel kernel,
                    const std::array<std::vector<int>, 3>& level_sets, InstructionSet set) {
  assert(IsAvailable(set));
  const auto lanes = KernelsFor(set).diffuse_in_lanes;
  if (lanes == nullptr || source.width() > kLaneMaxWidth) return false;
  LaneRun run{};
  for (std::size_t c = 0; c < 3; ++c) {
    const std::optional<LaneLevels> levels = LevelsOf(level_sets[c]);
    if (!levels) return false;
    run.channels[c] = *levels;
  }
  lanes(source, canvas, kernel, run);
  return true;
}

}  // namespace tramelle::detail
