#include "dither/palette_ordered.h"

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "dither/internal/kernel_set.h"
#include "matrix/oklab.h"

namespace tramelle {

PaletteRowDecider::PaletteRowDecider(const MixingPlans& plans, std::size_t width, double strength)
    : plans_(plans),
      strength_(strength),
      slots_(width),
      unready_(width),
      decide_(detail::KernelsFor(detail::ChosenInstructionSet()).plans.decide_plan_row) {
  for (int k = 0; k < plans.space().size(); ++k) {
    written_[static_cast<std::size_t>(k)] = plans.written(k);
  }
}

void PaletteRowDecider::Decide(std::span<const std::uint8_t> thresholds,
                               std::span<const ColourWord> in, std::span<ColourWord> out) {
  const std::size_t width = in.size();
  assert(thresholds.size() >= width && out.size() >= width && slots_.size() >= width);
  if (strength_ == 0.0) {
    const PaletteSpace& space = plans_.space();
    for (std::size_t x = 0; x < width; ++x) {
      out[x] = written_[static_cast<std::size_t>(space.Nearest(OklabOfColour(in[x])))];
    }
    return;
  }
  const int slot_count = plans_.params().slot_count;
  for (std::size_t x = 0; x < width; ++x) {
    slots_[x] = static_cast<std::uint8_t>(
        PlanSlot(StrengthenedThreshold(thresholds[x], strength_), slot_count));
  }
  const std::size_t missing = decide_(plans_.Lookup(written_), in.data(), slots_.data(), out.data(),
                                      width, unready_.data());
  for (std::size_t m = 0; m < missing; ++m) {
    const std::uint32_t x = unready_[m];
    out[x] = written_[static_cast<std::size_t>(plans_.EntryAtSlot(in[x], slots_[x]))];
  }
}

namespace {

void DecideRows(PaletteRowDecider& decider, const ThresholdRows& thresholds, int first_row,
                int rows, std::size_t width, std::span<const ColourWord> in,
                std::span<ColourWord> out, std::vector<std::uint8_t>& row_thresholds) {
  for (int k = 0; k < rows; ++k) {
    thresholds.Row(first_row + k, row_thresholds);
    const std::size_t at = static_cast<std::size_t>(k) * width;
    decider.Decide(row_thresholds, in.subspan(at, width), out.subspan(at, width));
  }
}

class PaletteOrderedRows final : public RowBandRenderer {
 public:
  PaletteOrderedRows(std::shared_ptr<const MixingPlans> plans,
                     std::shared_ptr<const ThresholdRows> thresholds, double strength)
      : plans_(std::move(plans)), thresholds_(std::move(thresholds)), strength_(strength) {}

  bool AnyOrder() const override { return true; }

  void RenderBand(int first_row, int rows, std::span<const ColourWord> in,
                  std::span<ColourWord> out) override {
    if (rows <= 0) return;
    const std::size_t width = in.size() / static_cast<std::size_t>(rows);
    PaletteRowDecider decider(*plans_, width, strength_);
    std::vector<std::uint8_t> row_thresholds(width);
    DecideRows(decider, *thresholds_, first_row, rows, width, in, out, row_thresholds);
  }

 private:
  std::shared_ptr<const MixingPlans> plans_;
  std::shared_ptr<const ThresholdRows> thresholds_;
  double strength_;
};

}  // namespace

void RenderPaletteOrdered(const Surface& source, Surface& canvas, const MixingPlans& plans,
                          const ThresholdRows& thresholds, int threads, double strength) {
  assert(source.SameSize(canvas));
  const auto width = static_cast<std::size_t>(source.width());
  // Plans that have never served a render are devised first, on as many
  // threads as they are worth; later renders devise what they lack as they go.
  if (plans.devised() == 0 && strength != 0.0) plans.Devise(source.Pixels(), threads);
  const int bands = detail::BandCount(source.pixel_count(), source.height(), threads);
  detail::RenderInBands(source.height(), bands, [&](int first_row, int end_row) {
    const std::size_t first = static_cast<std::size_t>(first_row) * width;
    const std::size_t count = static_cast<std::size_t>(end_row - first_row) * width;
    PaletteRowDecider decider(plans, width, strength);
    std::vector<std::uint8_t> row_thresholds(width);
    DecideRows(decider, thresholds, first_row, end_row - first_row, width,
               source.Pixels().subspan(first, count), canvas.Pixels().subspan(first, count),
               row_thresholds);
  });
}

std::unique_ptr<RowBandRenderer> MakePaletteOrderedBands(
    std::shared_ptr<const MixingPlans> plans, std::shared_ptr<const ThresholdRows> thresholds,
    double strength) {
  return std::make_unique<PaletteOrderedRows>(std::move(plans), std::move(thresholds), strength);
}

}  // namespace tramelle
