/*
 * Measures a dithered animation against its source frames, by counting the still pixels that
 * change between neighbouring frames and by merging the per-frame results of ScoreCanvas into one
 * score.
 */
#include "dither/animation_score.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace tramelle {

Flicker MeasureFlicker(std::span<const Surface* const> sources,
                       std::span<const Surface* const> canvases) {
  Flicker flicker;
  for (std::size_t k = 1; k < sources.size() && k < canvases.size(); ++k) {
    const std::span<const ColourWord> source_before = sources[k - 1]->Pixels();
    const std::span<const ColourWord> source_now = sources[k]->Pixels();
    const std::span<const ColourWord> canvas_before = canvases[k - 1]->Pixels();
    const std::span<const ColourWord> canvas_now = canvases[k]->Pixels();
    for (std::size_t i = 0; i < source_now.size(); ++i) {
      if (source_now[i] != source_before[i]) continue;
      ++flicker.still;
      if (canvas_now[i] != canvas_before[i]) ++flicker.changed;
    }
  }
  return flicker;
}

// PSNR is a logarithm, so each frame's is turned back into a relative squared error before
// averaging: 20 and 40 dB give 0.01 and 0.0001, mean 0.00505, hence about 22.97 dB and not 30.
Score ScoreFrames(std::span<const Surface* const> sources,
                  std::span<const Surface* const> canvases) {
  double squared_error = 0;
  double ssim = 0;
  const std::size_t frames = std::min(sources.size(), canvases.size());
  for (std::size_t k = 0; k < frames; ++k) {
    const Score score = ScoreCanvas(*sources[k], *canvases[k]);
    // Equal blurs have no error: 10^(-inf / 10) is 0.
    squared_error += std::pow(10.0, -score.psnr / 10.0);
    ssim += score.ssim;
  }
  // Without frames the means would divide by zero.
  if (frames == 0) return {};
  squared_error /= static_cast<double>(frames);
  return {.psnr = squared_error == 0 ? std::numeric_limits<double>::infinity()
                                     : -10.0 * std::log10(squared_error),
          .ssim = ssim / static_cast<double>(frames)};
}

std::string FlickerText(const Flicker& flicker) {
  // The share is at most 1, so the text takes 16 characters and its end mark.
  char text[32];
  std::snprintf(text, sizeof text, "flicker=%.6f", flicker.share());
  return text;
}

}  // namespace tramelle
