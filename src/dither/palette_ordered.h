// Ordered dithering to a palette: every pixel takes the entry its colour's
// mixing plan (palette_mixing.h) gives at the pixel's threshold.
//
// Reads the source and the thresholds of any ThresholdRows; writes every
// pixel of the canvas (the source's size) as the written colour of the
// chosen entry. The plans come from a MixingPlans that the caller keeps, so
// that later renders with the same palette and mix reuse the plans already
// devised. A pixel depends on its colour and threshold alone: bands come in
// any order and on any number of threads with the same result. A whole
// picture's render with plans that have devised nothing yet devises the
// picture's plans first, spread over threads (MixingPlans::Devise; with
// `threads` of one, on the caller's alone), and so does a render whose rows
// keep meeting cells without plans, for the rows it has left.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "dither/internal/plan_kernels.h"
#include "dither/palette_mixing.h"
#include "dither/palette_thresholds.h"
#include "dither/row_band_renderer.h"
#include "dither/strength.h"
#include "surface/row_bands.h"
#include "surface/surface.h"

namespace tramelle {

void RenderPaletteOrdered(const Surface& source, Surface& canvas, const MixingPlans& plans,
                          const ThresholdRows& thresholds, int threads = kAutoThreads,
                          double strength = kFullStrength);

// The same a band of rows at a time, in any order; the renderer shares the
// plans and the thresholds. The first band that meets plans that have
// devised nothing devises its own pixels' plans first, spread over threads;
// a band whose rows keep meeting cells without plans (a new picture with
// plans kept from an earlier one) devises the rest of its pixels' plans so.
std::unique_ptr<RowBandRenderer> MakePaletteOrderedBands(
    std::shared_ptr<const MixingPlans> plans, std::shared_ptr<const ThresholdRows> thresholds,
    double strength = kFullStrength);

// Decides rows of one width at their thresholds, as the renderers above do:
// for the methods whose thresholds come in order only (modified random).
class PaletteRowDecider {
 public:
  PaletteRowDecider(const MixingPlans& plans, std::size_t width, double strength);

  // in.size() pixels (at most the width) at thresholds of the same length.
  void Decide(std::span<const std::uint8_t> thresholds, std::span<const ColourWord> in,
              std::span<ColourWord> out);

  // The same in two steps, so that rows of the same thresholds share their
  // slots: the plan slots of thresholds, and the pixels at those slots.
  void SlotsOf(std::span<const std::uint8_t> thresholds, std::span<std::uint8_t> slots) const;
  // Returns how many pixels met cells whose plans were not there to read.
  std::size_t DecideAtSlots(std::span<const std::uint8_t> slots, std::span<const ColourWord> in,
                            std::span<ColourWord> out);

 private:
  const MixingPlans& plans_;
  double strength_;
  std::array<ColourWord, 256> written_{};
  std::array<std::uint8_t, 256> slot_of_threshold_{};
  detail::PlanLookup lookup_;
  std::vector<std::uint8_t> slots_;
  std::vector<std::uint32_t> unready_;
  detail::DecidePlanRow decide_;
};

}  // namespace tramelle
