#include "dither/palette_ordered.h"

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "dither/internal/kernel_set.h"

namespace tramelle {
namespace {

// Decides `rows` rows of `width` pixels from picture row first_row on: the
// wide loop decides the pixels whose cells' plans are ready, and the plans'
// own lookup the rest (devising what they lack).
void DecideRows(const MixingPlans& plans, const ThresholdRows& thresholds, int first_row, int rows,
                std::size_t width, std::span<const ColourWord> in, std::span<ColourWord> out) {
  std::vector<std::uint8_t> slots(width);
  std::vector<std::uint32_t> unready(width);
  std::array<ColourWord, 256> written{};
  for (int k = 0; k < plans.space().size(); ++k) {
    written[static_cast<std::size_t>(k)] = plans.written(k);
  }
  const detail::PlanLookup lookup = plans.Lookup(written);
  const detail::DecidePlanRow decide =
      detail::KernelsFor(detail::ChosenInstructionSet()).plans.decide_plan_row;
  const int slot_count = plans.params().slot_count;
  for (int k = 0; k < rows; ++k) {
    thresholds.Row(first_row + k, slots);
    for (std::uint8_t& t : slots) t = static_cast<std::uint8_t>(PlanSlot(t, slot_count));
    const std::size_t at = static_cast<std::size_t>(k) * width;
    const ColourWord* row_in = in.data() + at;
    ColourWord* row_out = out.data() + at;
    const std::size_t missing =
        decide(lookup, row_in, slots.data(), row_out, width, unready.data());
    for (std::size_t m = 0; m < missing; ++m) {
      const std::uint32_t x = unready[m];
      row_out[x] = written[static_cast<std::size_t>(plans.EntryAtSlot(row_in[x], slots[x]))];
    }
  }
}

class PaletteOrderedRows final : public RowBandRenderer {
 public:
  PaletteOrderedRows(std::shared_ptr<const MixingPlans> plans,
                     std::shared_ptr<const ThresholdRows> thresholds)
      : plans_(std::move(plans)), thresholds_(std::move(thresholds)) {}

  bool AnyOrder() const override { return true; }

  void RenderBand(int first_row, int rows, std::span<const ColourWord> in,
                  std::span<ColourWord> out) override {
    if (rows <= 0) return;
    DecideRows(*plans_, *thresholds_, first_row, rows, in.size() / static_cast<std::size_t>(rows),
               in, out);
  }

 private:
  std::shared_ptr<const MixingPlans> plans_;
  std::shared_ptr<const ThresholdRows> thresholds_;
};

}  // namespace

void RenderPaletteOrdered(const Surface& source, Surface& canvas, const MixingPlans& plans,
                          const ThresholdRows& thresholds, int threads) {
  assert(source.SameSize(canvas));
  const auto width = static_cast<std::size_t>(source.width());
  // Plans that have never served a render are devised first, on as many
  // threads as they are worth; later renders devise what they lack as they go.
  if (plans.devised() == 0) plans.Devise(source.Pixels(), threads);
  const int bands = detail::BandCount(source.pixel_count(), source.height(), threads);
  detail::RenderInBands(source.height(), bands, [&](int first_row, int end_row) {
    const std::size_t first = static_cast<std::size_t>(first_row) * width;
    const std::size_t count = static_cast<std::size_t>(end_row - first_row) * width;
    DecideRows(plans, thresholds, first_row, end_row - first_row, width,
               source.Pixels().subspan(first, count), canvas.Pixels().subspan(first, count));
  });
}

std::unique_ptr<RowBandRenderer> MakePaletteOrderedBands(
    std::shared_ptr<const MixingPlans> plans, std::shared_ptr<const ThresholdRows> thresholds) {
  return std::make_unique<PaletteOrderedRows>(std::move(plans), std::move(thresholds));
}

}  // namespace tramelle
