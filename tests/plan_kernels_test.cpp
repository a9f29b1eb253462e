// The wide loops of ordered dithering to a palette against the plans' own
// lookup, on every instruction set the processor has.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "dither/internal/instruction_set.h"
#include "dither/internal/kernel_set.h"
#include "dither/palette_mixing.h"
#include "matrix/palette_sources.h"

namespace tramelle {
namespace {

using detail::InstructionSet;

// Every value of every channel, then the entries' own colours, then noise.
std::vector<ColourWord> Colours(const Palette& palette) {
  std::vector<ColourWord> colours;
  for (std::uint32_t v = 0; v < 256; ++v) {
    colours.push_back(PackColour(static_cast<int>(v), static_cast<int>(255 - v),
                                 static_cast<int>((v * 7) & 255u)));
  }
  for (int k = 0; k < palette.size(); ++k) colours.push_back(palette.shown(k));
  std::uint32_t state = 11;
  for (int k = 0; k < 300; ++k) {
    state = state * 1664525u + 1013904223u;
    colours.push_back(state >> 8);
  }
  return colours;
}

// Sixteen colours, entry 9 repeating entry 2 and entry 12 one step from
// entry 4 (in its cell): the first of equal entries must win, and a cell
// may hold more than one entry's colour.
Palette Crowded() {
  std::vector<ColourWord> colours;
  for (int k = 0; k < 16; ++k) colours.push_back(PackColour(k * 17, 255 - k * 13, (k * 71) & 255));
  colours[9] = colours[2];
  colours[12] = colours[4] + 1;
  return *Palette::OfColours(colours, "crowded");
}

TEST(PlanKernelsTest, EverySetDecidesTheCellsItTakesAsThePlansAndListsTheOthers) {
  for (const std::string_view name : {"cga", "pico8", "crowded", "websafe"}) {
    const Palette palette = name == "crowded" ? Crowded() : *BuiltInPalette(name);
    const MixingPlans plans(palette, {.mix = PaletteMix::kKnoll, .slot_count = 64});
    const std::vector<ColourWord> colours = Colours(palette);
    // Half the colours' cells devised, so that rows hold both kinds.
    plans.Devise(std::span(colours).first(colours.size() / 2), 1);
    std::array<ColourWord, 256> written{};
    for (int k = 0; k < palette.size(); ++k)
      written[static_cast<std::size_t>(k)] = palette.written(k);
    std::vector<std::uint8_t> slots(colours.size());
    for (std::size_t i = 0; i < slots.size(); ++i)
      slots[i] = static_cast<std::uint8_t>((i * 37) % 64);
    // What a loop takes: with few entries, the entries' own colours and a
    // devised cell's pixels; with many, a ready cell's.
    std::vector<bool> ready(colours.size());
    for (std::size_t i = 0; i < colours.size(); ++i) {
      bool is_entry = false;
      for (int k = 0; k < palette.size(); ++k)
        is_entry = is_entry || palette.shown(k) == colours[i];
      ready[i] = palette.size() <= detail::kComparedEntries ? plans.HasPlan(colours[i]) || is_entry
                                                            : plans.HasPlainPlan(colours[i]);
    }

    // Small palettes find an entry's own colour by its bucket, or compare
    // with every entry when no multiplier parts their colours.
    const detail::PlanLookup found = plans.Lookup(written);
    if (palette.size() <= detail::kComparedEntries) {
      EXPECT_NE(found.own_multiplier, 0u) << name;
    }
    detail::PlanLookup unparted = found;
    unparted.own_multiplier = 0;

    for (const InstructionSet set :
         {InstructionSet::kPortable, InstructionSet::kAvx2, InstructionSet::kAvx512Vbmi}) {
      if (!detail::IsAvailable(set)) continue;
      const detail::DecidePlanRow decide = detail::KernelsFor(set).plans.decide_plan_row;
      // Widths that end inside, on and past the loops' steps.
      for (const std::size_t width :
           {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{8}, std::size_t{17},
            std::size_t{33}, colours.size()}) {
        for (const detail::PlanLookup& lookup : {found, unparted}) {
          std::vector<ColourWord> out(width, 0xDEADBEEFu);
          std::vector<std::uint32_t> unready(width);
          const std::size_t missing =
              decide(lookup, colours.data(), slots.data(), out.data(), width, unready.data());
          std::vector<std::uint32_t> expected_unready;
          for (std::size_t i = 0; i < width; ++i) {
            if (!ready[i]) {
              expected_unready.push_back(static_cast<std::uint32_t>(i));
              continue;
            }
            ASSERT_EQ(out[i],
                      written[static_cast<std::size_t>(plans.EntryAtSlot(colours[i], slots[i]))])
                << name << " set " << static_cast<int>(set) << " pixel " << i;
          }
          unready.resize(missing);
          EXPECT_EQ(unready, expected_unready) << name << " set " << static_cast<int>(set);
        }
      }
    }
  }
}

}  // namespace
}  // namespace tramelle
