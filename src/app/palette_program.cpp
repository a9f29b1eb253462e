#include "app/palette_program.h"

#include <string>
#include <utility>

#include "app/command_table.h"
#include "dither/modified_random.h"
#include "dither/palette_diffusion.h"
#include "dither/palette_ordered.h"

namespace tramelle {

void SetPalette(Program& program, std::optional<Palette> palette) {
  if (palette == program.ChosenPalette) return;
  program.ChosenPalette = std::move(palette);
  program.Plans.reset();
}

void SetMix(Program& program, PaletteMix mix) {
  if (mix == program.Mix) return;
  program.Mix = mix;
  program.Plans.reset();
}

std::shared_ptr<const MixingPlans> PlansOf(Program& program) {
  if (program.Plans == nullptr) {
    const MixParams params{.mix = program.Mix, .slot_count = DefaultPlanSlots(program.Mix)};
    program.Plans = std::make_shared<const MixingPlans>(*program.ChosenPalette, params);
  }
  return program.Plans;
}

RendererOr PaletteBands(Program& program, std::shared_ptr<const ThresholdRows> thresholds) {
  return MakePaletteOrderedBands(PlansOf(program), std::move(thresholds), program.Strength);
}

RendererOr ModifiedRandomToPaletteBands(Program& program, PictureExtent extent) {
  auto decider = std::make_shared<PaletteRowDecider>(
      *PlansOf(program), static_cast<std::size_t>(extent.width), program.Strength);
  // The decider reads the plans it was made with: the renderer keeps them.
  return MakeModifiedRandomThresholdBands(
      extent.width, extent.height, program.Random,
      [decider, plans = PlansOf(program)](
          std::span<const std::uint8_t> thresholds, std::span<const ColourWord> in,
          std::span<ColourWord> out) { decider->Decide(thresholds, in, out); });
}

void RenderDiffusionToPalette(Program& program, DiffusionKernel kernel) {
  RenderPaletteDiffusion(program.SourceSurface, program.CanvasSurface, *program.ChosenPalette,
                         {.kernel = kernel, .serpentine = program.Serpentine});
}

RendererOr DiffusionToPaletteBands(Program& program, PictureExtent extent, DiffusionKernel kernel) {
  return MakePaletteDiffusionBands(extent.width, *program.ChosenPalette,
                                   {.kernel = kernel, .serpentine = program.Serpentine});
}

std::vector<ColourWord> WrittenColours(const Program& program) {
  std::vector<ColourWord> colours;
  if (!program.ChosenPalette) return colours;
  for (const PaletteEntry& entry : program.ChosenPalette->entries())
    colours.push_back(entry.written);
  return colours;
}

std::string PaletteExplanationFields(Program& program, int x, int y) {
  if (!program.ChosenPalette) return {};
  const Palette& palette = *program.ChosenPalette;
  const ColourWord shown = program.CanvasSurface.Pixel(x, y);
  int entry = 0;
  while (entry < palette.size() && palette.written(entry) != shown) ++entry;
  if (entry == palette.size()) return {};
  std::string fields = " entry=" + std::to_string(entry) + " colour=" + HexText(shown);
  const CommandRow* command = FindCommand(program.CanvasCommand);
  if (command == nullptr || !command->decides_by_threshold) return fields;
  const MixingPlan plan = PlansOf(program)->PlanOf(program.SourceSurface.Pixel(x, y));
  fields += " plan=";
  for (int slot = 0; slot < plan.slot_count;) {
    int end = slot;
    while (end < plan.slot_count && plan.entries[static_cast<std::size_t>(end)] ==
                                        plan.entries[static_cast<std::size_t>(slot)]) {
      ++end;
    }
    if (slot > 0) fields += ',';
    fields += HexText(palette.written(plan.entries[static_cast<std::size_t>(slot)])) + '*' +
              std::to_string(end - slot);
    slot = end;
  }
  return fields;
}

std::optional<PaletteMix> MixOfName(std::string_view name) {
  for (const PaletteMix mix : kPaletteMixes) {
    if (PaletteMixName(mix) == name) return mix;
  }
  return std::nullopt;
}

}  // namespace tramelle
