/*
 * Renders to a chosen palette and explains the pixels it gave. SetPalette and SetMix drop the
 * mixing plans held by the program, and PlansOf makes them again when next needed. The threshold
 * renderers decide from those shared plans, while the diffusion ones work from the palette itself.
 * The explaining functions run the other way: from a canvas pixel's colour to an entry, for a
 * threshold method on to the plan of the source colour, and then to text.
 */
#include "app/palette_program.h"

#include <iterator>
#include <string>
#include <utility>

#include "app/command_table.h"
#include "dither/modified_random.h"
#include "dither/palette_diffusion.h"
#include "dither/palette_ordered.h"
#include "matrix/level_grid.h"

namespace tramelle {

void SetPalette(Program& program, std::optional<Palette> palette) {
  if (palette == program.ChosenPalette) return;
  program.ChosenPalette = std::move(palette);
  // PlansOf tests only for null, so plans made from the former palette would go on being used if
  // they were kept here.
  program.Plans.reset();
}

void SetMix(Program& program, PaletteMix mix) {
  if (mix == program.Mix) return;
  program.Mix = mix;
  program.Plans.reset();
}

std::shared_ptr<const MixingPlans> MakePlans(const Palette& palette, PaletteMix mix) {
  const MixParams params{.mix = mix, .slot_count = DefaultPlanSlots(mix)};
  return std::make_shared<const MixingPlans>(palette, params);
}

std::shared_ptr<const MixingPlans> PlansOf(Program& program) {
  // The null test is the only check of freshness: code that changes ChosenPalette or Mix without
  // the setters must reset Plans too. The palette is dereferenced unchecked, hence the
  // precondition.
  if (program.Plans == nullptr) program.Plans = MakePlans(*program.ChosenPalette, program.Mix);
  return program.Plans;
}

RendererOr PaletteBands(Program& program, std::shared_ptr<const ThresholdRows> thresholds) {
  return MakePaletteOrderedBands(PlansOf(program), std::move(thresholds), program.Strength);
}

RendererOr ModifiedRandomToPaletteBands(Program& program, PictureExtent extent) {
  // The decider sits in a shared_ptr, so copies of the lambda below all work on one decider.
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
  RenderPaletteDiffusion(
      program.SourceSurface, program.CanvasSurface, *program.ChosenPalette,
      {.kernel = kernel, .serpentine = program.Serpentine, .strength = program.Strength});
}

RendererOr DiffusionToPaletteBands(Program& program, PictureExtent extent, DiffusionKernel kernel) {
  return MakePaletteDiffusionBands(
      extent.width, *program.ChosenPalette,
      {.kernel = kernel, .serpentine = program.Serpentine, .strength = program.Strength});
}

std::vector<ColourWord> WrittenColours(const Program& program) {
  std::vector<ColourWord> colours;
  if (!program.ChosenPalette) return colours;
  for (const PaletteEntry& entry : program.ChosenPalette->entries())
    colours.push_back(entry.written);
  return colours;
}

std::vector<ColourWord> LevelGridOfCanvas(const Program& program) {
  if (program.ChosenPalette) return {};
  return LevelGridColours(program.LevelCounts, LightOf(program));
}

std::optional<PaletteDecision> ExplainPaletteEntry(Program& program, int x, int y) {
  if (!program.ChosenPalette) return std::nullopt;
  const Palette& palette = *program.ChosenPalette;
  const ColourWord shown = program.CanvasSurface.Pixel(x, y);
  // The search goes by written colour, so where two entries are written alike the first is
  // reported, even if the method picked the second.
  int entry = 0;
  while (entry < palette.size() && palette.written(entry) != shown) ++entry;
  if (entry == palette.size()) return std::nullopt;
  PaletteDecision decision{.entry = entry, .colour = shown};
  const CommandRow* command = FindCommand(program.CanvasCommand);
  // A canvas decided without thresholds ends here with an empty plan, before PlansOf could make
  // plans for nothing.
  if (command == nullptr || !command->decides_by_threshold) return decision;
  const MixingPlan plan = PlansOf(program)->PlanOf(program.SourceSurface.Pixel(x, y));
  // Groups equal neighbouring slots: entries 3,3,5,5,5,1 become runs of 2, 3 and 1 slots. The
  // inner loop accepts its first slot at once, so `end` passes `slot` and the outer loop, which
  // has no step of its own, moves on. Entries are compared by index, not colour, so adjacent
  // entries written alike stay separate runs.
  for (int slot = 0; slot < plan.slot_count;) {
    const std::uint8_t slot_entry = plan.entries[static_cast<std::size_t>(slot)];
    int end = slot;
    while (end < plan.slot_count && plan.entries[static_cast<std::size_t>(end)] == slot_entry)
      ++end;
    decision.plan.push_back({.colour = palette.written(slot_entry), .slot_count = end - slot});
    slot = end;
  }
  return decision;
}

std::string PaletteExplanationFields(const std::optional<PaletteDecision>& decision) {
  if (!decision) return {};
  std::string fields =
      " entry=" + std::to_string(decision->entry) + " colour=" + HexText(decision->colour);
  // An empty plan leaves out the whole field rather than writing " plan=" with nothing after it.
  if (decision->plan.empty()) return fields;
  fields += " plan=";
  for (std::size_t i = 0; i < decision->plan.size(); ++i) {
    if (i > 0) fields += ',';
    fields +=
        HexText(decision->plan[i].colour) + '*' + std::to_string(decision->plan[i].slot_count);
  }
  return fields;
}

std::optional<CanvasExplanation> ExplainCanvasPixel(Program& program, int x, int y) {
  std::optional<PixelExplanation> pixel = ExplainPixel(program, x, y);
  // This return also guards ExplainPaletteEntry, which reads both surfaces at (x, y) without a
  // range check.
  if (!pixel) return std::nullopt;
  // Must come before the line is built, since ExplanationLine prints the trace's fields whenever a
  // trace is present.
  if (program.ChosenPalette) pixel->diffusion.reset();
  CanvasExplanation explained{.pixel = *std::move(pixel),
                              .palette = ExplainPaletteEntry(program, x, y)};
  explained.line = ExplanationLine(explained.pixel) + PaletteExplanationFields(explained.palette);
  return explained;
}

std::string PaletteMixNames() {
  std::string names;
  for (std::size_t i = 0; i < std::size(kPaletteMixes); ++i) {
    // The separator goes in front of each name but the first; with three names, i = 1 gets ", "
    // and i = 2, the last, gets " or ".
    if (i > 0) names += i + 1 == std::size(kPaletteMixes) ? " or " : ", ";
    names += PaletteMixName(kPaletteMixes[i]);
  }
  return names;
}

std::optional<PaletteMix> MixOfName(std::string_view name) {
  // The match is exact, so a name in other letter case gives none.
  for (const PaletteMix mix : kPaletteMixes) {
    if (PaletteMixName(mix) == name) return mix;
  }
  return std::nullopt;
}

}  // namespace tramelle
