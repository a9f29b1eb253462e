#include "dither/palette_ordered.h"

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace tramelle {
namespace {

// Decides `rows` rows of `width` pixels from picture row first_row on.
void DecideRows(const MixingPlans& plans, const ThresholdRows& thresholds, int first_row, int rows,
                std::size_t width, std::span<const ColourWord> in, std::span<ColourWord> out) {
  std::vector<std::uint8_t> row_thresholds(width);
  std::array<ColourWord, 256> written{};
  for (int k = 0; k < plans.space().size(); ++k) {
    written[static_cast<std::size_t>(k)] = plans.written(k);
  }
  const int slot_count = plans.params().slot_count;
  for (int k = 0; k < rows; ++k) {
    thresholds.Row(first_row + k, row_thresholds);
    for (std::uint8_t& t : row_thresholds) t = static_cast<std::uint8_t>(PlanSlot(t, slot_count));
    const std::size_t at = static_cast<std::size_t>(k) * width;
    // Neighbouring pixels often share a colour, and with it a plan.
    ColourWord last = in[at] ^ 1u;
    const std::uint8_t* plan = nullptr;
    for (std::size_t x = 0; x < width; ++x) {
      const ColourWord c = in[at + x];
      if (c != last) {
        last = c;
        plan = plans.ReadyPlan(c);
      }
      const int entry =
          plan != nullptr ? plan[row_thresholds[x]] : plans.EntryAtSlot(c, row_thresholds[x]);
      out[at + x] = written[static_cast<std::size_t>(entry)];
      if (plan == nullptr) last = c ^ 1u;  // look again once the plan is devised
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
