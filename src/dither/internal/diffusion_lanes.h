// Non-serpentine error diffusion in sRGB, sixteen rows at once:
// each row is one 16-bit lane of a vector and works three pixels behind the
// row above, so that every share a row passes down has been made by the time
// the row below needs it, and the shares go from lane to lane in registers.
// The result is, bit for bit, that of one row after the other.
//
// A band of sixteen rows needs of the band above only the errors of its last
// two rows (its hand-over), and only a few pixels ahead of where it works, so
// bands go on several threads at once, each trailing the band above
// (row_wavefront.h): the result does not depend on the number of threads.
//
// Sixteen bits hold every sum: with a divisor D of at most 48, the lifted sum
// u of a pixel (see error_diffusion.cpp) lies within 0..3 * 256 * D. The
// divisions are high halves of 16-bit multiplies, each checked exact for
// every value it meets: the kernel's when compiled, the levels' before use.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "dither/error_diffusion.h"
#include "dither/internal/diffusion_kernels.h"
#include "dither/internal/instruction_set.h"
#include "surface/grey_plane.h"
#include "surface/surface.h"

namespace tramelle::detail {

// floor(n / d) == ((n << pre) * multiplier) >> (16 + post), high half of a
// 16-bit multiply, for every n in 0..largest.
struct LaneDivision {
  int pre;
  int post;
  std::uint16_t multiplier;
};

constexpr bool IsExact(const LaneDivision& d, int divisor, int largest) {
  for (int n = 0; n <= largest; ++n) {
    const std::uint32_t shifted = static_cast<std::uint32_t>(n) << d.pre;
    const std::uint32_t high = (shifted * d.multiplier) >> 16;
    if (static_cast<int>(high >> d.post) != n / divisor) return false;
  }
  return true;
}

// The first such division that is exact for every n in 0..largest, if any
// (largest << pre must stay below 2^16). Cheap enough to run when compiled.
constexpr std::optional<LaneDivision> FindLaneDivision(int divisor, int largest) {
  for (int pre = 0; (largest << pre) < (1 << 16); ++pre) {
    for (int post = 0; post < 16; ++post) {
      const int exponent = 16 + post - pre;
      if (exponent < 0 || exponent > 31) continue;
      const std::uint64_t power = std::uint64_t{1} << exponent;
      const std::uint64_t multiplier = (power + static_cast<std::uint64_t>(divisor) - 1) / divisor;
      if (multiplier == 0 || multiplier >= (1u << 16)) continue;
      const LaneDivision d{pre, post, static_cast<std::uint16_t>(multiplier)};
      if (IsExact(d, divisor, largest)) return d;
    }
  }
  return std::nullopt;
}

// A channel whose levels are 0, step, 2 * step, ... top_index * step (the
// only levels sets there are): the nearest level to a wanted value w, the
// lower on a tie, is min(floor((2w + step - 1) / (2 step)), top_index) * step.
struct LaneLevels {
  int step;
  int top_index;
  LaneDivision nearest;  // by 2 * step, for 2w + step - 1
};

struct LaneRun {
  std::array<LaneLevels, 3> channels;
};

inline constexpr int kLaneRows = 16;  // the rows of a band, one a lane

// A band's hand-over: the errors of its last two rows by channel, each row
// with kReach zeros either side for the shares from off the picture. Row
// `second` false is the band's last row (one up for the band below).
inline std::size_t LaneHandOverSize(int width) {
  return 6 * (static_cast<std::size_t>(width) + 2 * kReach);
}
inline std::size_t LaneHandOverRow(int width, int channel, bool second) {
  return (2 * static_cast<std::size_t>(channel) + (second ? 1 : 0)) *
             (static_cast<std::size_t>(width) + 2 * kReach) +
         kReach;
}

// What a band works with besides the picture: the hand-over of the band
// above (null for the first band) and its own, and how it waits for the one
// and announces the other.
class LaneBandLink {
 public:
  virtual ~LaneBandLink() = default;
  // Waits until the band above has handed over its first `count` pixels
  // (count <= width); returns how many it has by then.
  virtual int WaitForAbove(int count) = 0;
  // This band has handed over its first `count` pixels.
  virtual void Publish(int count) = 0;

  const std::int16_t* above = nullptr;
  std::int16_t* below = nullptr;
};

// A set's loops for one run, kept by one thread for the bands it takes.
class LaneBands {
 public:
  virtual ~LaneBands() = default;
  // Diffuses the rows kLaneRows * band onwards (up to kLaneRows of them),
  // waiting on `link` for what it needs of the band above and publishing its
  // hand-over as it goes, the whole width last.
  virtual void Diffuse(int band, LaneBandLink& link) = 0;
};

// Diffuses `source` into `canvas` as RenderErrorDiffusion does without
// serpentine rows in sRGB, if `set` has lanes (kernel_set.h) and the run fits
// them, on up to `threads` threads (1 or more); returns false, the canvas
// untouched, otherwise. Requires IsAvailable(set).
bool DiffuseInLanes(const Surface& source, Surface& canvas, DiffusionKernel kernel,
                    const std::array<std::vector<int>, 3>& level_sets, InstructionSet set,
                    int threads);
// The same of a grey plane, whose one channel takes level_sets[0].
bool DiffuseInLanes(GreyPlane source, MutableGreyPlane canvas, DiffusionKernel kernel,
                    const std::array<std::vector<int>, 3>& level_sets, InstructionSet set,
                    int threads);

// The AVX2 loops, for a run DiffuseInLanes has checked; the lanes of the AVX2
// and AVX-512 sets.
std::unique_ptr<LaneBands> MakeLaneBandsAvx2(const Surface& source, Surface& canvas,
                                             DiffusionKernel kernel, const LaneRun& run);
std::unique_ptr<LaneBands> MakeGreyLaneBandsAvx2(GreyPlane source, MutableGreyPlane canvas,
                                                 DiffusionKernel kernel, const LaneRun& run);

// The widest picture the lanes take: a row's step count must fit a signed
// 16-bit lane.
inline constexpr int kLaneMaxWidth = 30000;

}  // namespace tramelle::detail
