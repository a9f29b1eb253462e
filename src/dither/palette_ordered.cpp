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
      lookup_(plans.Lookup(written_)),
      slots_(width),
      unready_(width),
      decide_(detail::KernelsFor(detail::ChosenInstructionSet()).plans.decide_plan_row) {
  for (int k = 0; k < plans.space().size(); ++k) {
    written_[static_cast<std::size_t>(k)] = plans.written(k);
  }
  const int slot_count = plans.params().slot_count;
  for (int t = 0; t < 256; ++t) {
    slot_of_threshold_[static_cast<std::size_t>(t)] =
        static_cast<std::uint8_t>(PlanSlot(StrengthenedThreshold(t, strength), slot_count));
  }
}

void PaletteRowDecider::SlotsOf(std::span<const std::uint8_t> thresholds,
                                std::span<std::uint8_t> slots) const {
  assert(slots.size() >= thresholds.size());
  for (std::size_t x = 0; x < thresholds.size(); ++x) slots[x] = slot_of_threshold_[thresholds[x]];
}

void PaletteRowDecider::Decide(std::span<const std::uint8_t> thresholds,
                               std::span<const ColourWord> in, std::span<ColourWord> out) {
  assert(thresholds.size() >= in.size());
  SlotsOf(thresholds.first(in.size()), slots_);
  DecideAtSlots(std::span(slots_).first(in.size()), in, out);
}

std::size_t PaletteRowDecider::DecideAtSlots(std::span<const std::uint8_t> slots,
                                             std::span<const ColourWord> in,
                                             std::span<ColourWord> out) {
  const std::size_t width = in.size();
  assert(slots.size() >= width && out.size() >= width && unready_.size() >= width);
  if (strength_ == 0.0) {
    const PaletteSpace& space = plans_.space();
    for (std::size_t x = 0; x < width; ++x) {
      out[x] = written_[static_cast<std::size_t>(space.Nearest(OklabOfColour(in[x])))];
    }
    return 0;
  }
  const std::size_t missing =
      decide_(lookup_, in.data(), slots.data(), out.data(), width, unready_.data());
  for (std::size_t m = 0; m < missing; ++m) {
    const std::uint32_t x = unready_[m];
    out[x] = written_[static_cast<std::size_t>(plans_.EntryAtSlot(in[x], slots[x]))];
  }
  return missing;
}

namespace {

// Rows whose thresholds repeat share their slots, worked out once a band.
constexpr int kMostSharedRows = 64;

// A row in which more than one pixel in this many meets a cell without a
// plan has the plans of the band's remaining rows devised on threads.
constexpr std::size_t kWidthPerMissingPlan = 8;

// `devise_threads`: the threads that plans missing in many rows are devised
// on, before the rows that need them (1: one by one as the rows meet them).
void DecideRows(PaletteRowDecider& decider, const MixingPlans& plans, int devise_threads,
                const ThresholdRows& thresholds, int first_row, int rows, std::size_t width,
                std::span<const ColourWord> in, std::span<ColourWord> out) {
  bool devised_ahead = devise_threads == 1;
  std::vector<std::uint8_t> row_thresholds(width);
  const int period = thresholds.RowPeriod();
  const bool shared = period > 0 && period <= kMostSharedRows && period < rows;
  std::vector<std::uint8_t> slots(width * static_cast<std::size_t>(shared ? period : 1));
  std::vector<bool> known(static_cast<std::size_t>(shared ? period : 0));
  for (int k = 0; k < rows; ++k) {
    const int y = first_row + k;
    const std::size_t at = static_cast<std::size_t>(k) * width;
    const std::size_t place = shared ? static_cast<std::size_t>(y % period) : 0;
    const std::span<std::uint8_t> row_slots = std::span(slots).subspan(place * width, width);
    if (!shared || !known[place]) {
      thresholds.Row(y, row_thresholds);
      decider.SlotsOf(row_thresholds, row_slots);
      if (shared) known[place] = true;
    }
    const std::size_t missing =
        decider.DecideAtSlots(row_slots, in.subspan(at, width), out.subspan(at, width));
    if (!devised_ahead && missing * kWidthPerMissingPlan > width) {
      plans.Devise(in.subspan(at + width), devise_threads);
      devised_ahead = true;
    }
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
    // As a whole picture's render: plans that have never served a render
    // are devised first, the band's on as many threads as they are worth.
    if (plans_->devised() == 0 && strength_ != 0.0) plans_->Devise(in, kAutoThreads);
    const std::size_t width = in.size() / static_cast<std::size_t>(rows);
    PaletteRowDecider decider(*plans_, width, strength_);
    DecideRows(decider, *plans_, kAutoThreads, *thresholds_, first_row, rows, width, in, out);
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
    // Bands on threads of their own devise what they lack on theirs alone.
    DecideRows(decider, plans, bands == 1 ? threads : 1, thresholds, first_row, end_row - first_row,
               width, source.Pixels().subspan(first, count), canvas.Pixels().subspan(first, count));
  });
}

std::unique_ptr<RowBandRenderer> MakePaletteOrderedBands(
    std::shared_ptr<const MixingPlans> plans, std::shared_ptr<const ThresholdRows> thresholds,
    double strength) {
  return std::make_unique<PaletteOrderedRows>(std::move(plans), std::move(thresholds), strength);
}

}  // namespace tramelle
