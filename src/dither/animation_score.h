// How close an animation's dithered frames come to their source frames, and
// how much they flicker.
//
// The picture scores are those of score.h over all frames together: PSNR
// from the mean squared error of every frame's blurred pixels, SSIM the mean
// of every frame's SSIM map. Flicker looks at each pair of consecutive
// frames: of the pixels whose source colour is the same in both, the share
// whose dithered colour is not. A method that decides by a fixed threshold
// at each place gives 0; error diffusion carries the changes of a moving
// area on to the still pixels after it. With no pixel the same in two
// consecutive sources (one frame, say) there is nothing to flicker and the
// share is 0.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "dither/score.h"
#include "surface/surface.h"

namespace tramelle {

struct Flicker {
  std::int64_t still = 0;    // pixels whose source stayed the same, over all pairs
  std::int64_t changed = 0;  // of those, the pixels whose canvas changed
  double share() const {
    return still == 0 ? 0.0 : static_cast<double>(changed) / static_cast<double>(still);
  }
};

// `sources[k]` and `canvases[k]` are frame k, all of one size.
Flicker MeasureFlicker(std::span<const Surface* const> sources,
                       std::span<const Surface* const> canvases);

Score ScoreFrames(std::span<const Surface* const> sources,
                  std::span<const Surface* const> canvases);

// "flicker=0.NNNNNN": the share with six decimals.
std::string FlickerText(const Flicker& flicker);

}  // namespace tramelle
