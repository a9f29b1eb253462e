// Mixing plans: for one colour, which palette entry each threshold picks.
// Knoll's and Yliluoma's plans mix entries so that a flat area of a colour
// inside the palette's hull, dithered with thresholds spread evenly over
// 0..255, has the colour's linear-light mean as seen from afar, to within
// the plan's resolution (a fraction 1 / slots of the steps between entries).
//
// A plan has `slot_count` entries (2..64); threshold T (0..255) picks slot
// (T * slots) / 256. Means are taken in linear light and distances in Oklab,
// on the shown colours (palette_space.h). The methods:
//   kKnoll     Thomas Knoll's pattern dithering, as Joel Yliluoma describes
//              it: `slot_count` candidates, each the entry nearest to the colour
//              plus the error the candidates so far leave (the whole of it,
//              the sum clamped to the palette's box), and that error grown
//              by the colour minus the chosen entry.
//   kYliluoma  Yliluoma's positional dithering, algorithm 2: entries join
//              the plan 1, 2, 4 .. at a time (never beyond the plan's size
//              nor more than it holds so far), each time the entry and
//              count whose mean with the plan so far is nearest to the
//              colour.
//   kNearest   no mixing: slot i's threshold offset,
//              strength * (1 - 2 * (i + 0.5) / slots) / 2 in linear light on
//              every channel, is added to the colour and the nearest entry
//              taken.
// Knoll's and Yliluoma's plans are then refined: while moving one slot to
// another entry brings the plan's mean nearer to the colour (in linear
// light), the
// best such move is made, at most `slot_count` times; in palettes of more than 16
// entries a slot moves only to the 16 entries nearest to the colour. Their slots are sorted
// lightest first (Oklab L, the lower index on a tie), so that low thresholds take light entries as
// the level methods take the upper level.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "dither/internal/plan_kernels.h"
#include "dither/palette_space.h"
#include "matrix/oklab.h"
#include "matrix/palette.h"
#include "surface/row_bands.h"

namespace tramelle {

enum class PaletteMix { kKnoll, kYliluoma, kNearest };
// Every mix, in the order lists show them.
inline constexpr PaletteMix kPaletteMixes[] = {PaletteMix::kKnoll, PaletteMix::kYliluoma,
                                               PaletteMix::kNearest};

inline constexpr int kMinPlanSlots = 2;
inline constexpr int kMaxPlanSlots = 64;

// The plan size each method takes unless told: Knoll's candidates and the
// nearest offsets a plan per threshold of an 8x8 matrix; Yliluoma's search
// costs grow with the plan, and 16 already places the mean within a
// sixteenth of the palette's steps.
constexpr int DefaultPlanSlots(PaletteMix mix) { return mix == PaletteMix::kYliluoma ? 16 : 64; }

struct MixParams {
  PaletteMix mix = PaletteMix::kKnoll;
  int slot_count = DefaultPlanSlots(PaletteMix::kKnoll);  // kMinPlanSlots..kMaxPlanSlots
  float strength = 0.5f;                                  // kNearest: 0..1
};

struct MixingPlan {
  std::array<std::uint8_t, kMaxPlanSlots> entries{};  // the first `slot_count` are used
  int slot_count = 0;
};

// The slot threshold T picks in a plan of `slot_count`.
constexpr int PlanSlot(int threshold, int slot_count) { return (threshold * slot_count) >> 8; }

// The plan of one colour, worked out in full.
MixingPlan DeviseMixingPlan(const PaletteSpace& palette, const MixParams& params,
                            const LinearRgb& colour);

// The plans of every colour a run meets, kept for the run and for every later
// run with the same palette and parameters. Colours are taken in cells of
// kCellLevels levels per channel: cell level q of a channel holds the stored
// values nearest to q * 255 / 63, and the cell's plan is that of its
// representative (q * 255 / 63 on each channel, in linear light). A colour
// that is the shown colour of an entry takes that entry at every threshold.
// Thread-safe: a plan is devised by the first thread that needs it while the
// others devise their own copy.
class MixingPlans {
 public:
  static constexpr int kCellLevels = 64;
  static constexpr int kCells = kCellLevels * kCellLevels * kCellLevels;

  MixingPlans(const Palette& palette, const MixParams& params);
  MixingPlans(const MixingPlans&) = delete;
  MixingPlans& operator=(const MixingPlans&) = delete;

  const PaletteSpace& space() const { return space_; }
  const MixParams& params() const { return params_; }
  ColourWord written(int k) const { return space_.written(k); }

  // The entry colour c takes at threshold T (0..255).
  int EntryAt(ColourWord c, int threshold) const {
    return EntryAtSlot(c, PlanSlot(threshold, params_.slot_count));
  }
  // The entry colour c takes at a plan slot (0..slots - 1).
  int EntryAtSlot(ColourWord c, int slot) const {
    const std::size_t cell = CellOf(c);
    if (IsPlainlyReady(cell)) {
      return plans_[cell * kMaxPlanSlots + static_cast<std::size_t>(slot)] & entry_bits_;
    }
    return SlowEntryAt(c, cell, slot);
  }

  // The whole plan colour c takes (its cell's, or the entry's own at every
  // slot for an entry's colour), devised if need be: what a pixel's
  // explanation shows beside the entry chosen.
  MixingPlan PlanOf(ColourWord c) const;

  // Whether colour c's cell has a devised plan and no entry's colour lies in
  // it, so that every colour of the cell takes the plan.
  bool HasPlainPlan(ColourWord c) const { return IsPlainlyReady(CellOf(c)); }

  // Whether colour c's cell has its plan devised (for tests).
  bool HasPlan(ColourWord c) const {
    return (state_[CellOf(c)].load(std::memory_order_acquire) & kStateBits) == kReady;
  }

  // Devises the plans of every cell the colours meet that has none yet,
  // spread over `threads` threads (kAutoThreads: one per hardware thread
  // when there are many to devise), so that a first render need not devise
  // them one after another. Renders are the same with or without it.
  void Devise(std::span<const ColourWord> colours, int threads = kAutoThreads) const;

  // The cell of colour c, 0..kCells - 1.
  std::size_t CellOf(ColourWord c) const {
    return cell_red_[c & 0xFFu] | cell_green_[(c >> 8) & 0xFFu] | cell_blue_[(c >> 16) & 0xFFu];
  }
  // The representative colour of a cell, in linear light.
  static LinearRgb CellColour(std::size_t cell);

  // The tables the wide loops read (internal/plan_kernels.h), with the
  // written colours `written` (256 words) beside them. A cell the lookup
  // finds not ready is decided with EntryAtSlot. The portable loop reads the
  // bits with acquire loads; the x86 loops rely on the processor keeping
  // each pixel's plan read after its bit's.
  detail::PlanLookup Lookup(const std::array<ColourWord, 256>& written) const;

  // Plans devised so far (for tests and measurements).
  std::size_t devised() const { return devised_.load(std::memory_order_relaxed); }

 private:
  static constexpr std::uint8_t kEmpty = 0;
  static constexpr std::uint8_t kBuilding = 1;
  static constexpr std::uint8_t kReady = 2;
  static constexpr std::uint8_t kStateBits = 3;
  static constexpr std::uint8_t kHoldsEntry = 4;  // an entry's shown colour lies in the cell

  // True when the cell's plan is devised and no entry's colour lies in it:
  // one bit a cell, so that the check reads a small table.
  bool IsPlainlyReady(std::size_t cell) const {
    return (ready_[cell >> 5].load(std::memory_order_acquire) >> (cell & 31u) & 1u) != 0;
  }
  // Marks a devised plan whose cell holds no entry's colour.
  void MarkReady(std::size_t cell, std::uint8_t state) const;

  int SlowEntryAt(ColourWord c, std::size_t cell, int slot) const;
  // Writes a devised plan's slots, each marked as devised_mark_ and, for a
  // cell of state `state` that holds an entry's colour, holds_entry_mark_ say.
  void StorePlan(const MixingPlan& devised, std::uint8_t state, std::uint8_t* plan) const;
  // Devises the cell's plan unless another thread has begun it.
  void DeviseCell(std::size_t cell) const;

  struct FreeDeleter {
    void operator()(std::uint8_t* p) const noexcept;
  };

  PaletteSpace space_;
  MixParams params_;
  std::array<std::uint32_t, 256> cell_red_{};
  std::array<std::uint32_t, 256> cell_green_{};
  std::array<std::uint32_t, 256> cell_blue_{};
  std::unique_ptr<std::atomic<std::uint8_t>[]> state_;
  std::unique_ptr<std::atomic<std::uint32_t>[]> ready_;  // IsPlainlyReady, kCells bits
  std::array<ColourWord, 256> shown_{};
  // Which entry a colour can be, as detail::PlanLookup describes.
  std::uint32_t own_multiplier_ = 0;
  std::array<std::uint32_t, detail::kOwnBuckets> own_entry_{};
  // kCells plans of kMaxPlanSlots bytes and detail::kPlanTail more, zero
  // until devised; the memory of a cell no picture meets is never touched.
  std::unique_ptr<std::uint8_t, FreeDeleter> plan_memory_;
  std::uint8_t* plans_ = nullptr;
  // What a devised slot holds beside its entry, and what of it is the entry.
  std::uint8_t devised_mark_ = 0;
  std::uint8_t holds_entry_mark_ = 0;
  std::uint8_t entry_bits_ = 0xFF;
  mutable std::atomic<std::size_t> devised_{0};
};

// "knoll", "yliluoma", "nearest".
std::string_view PaletteMixName(PaletteMix mix);

}  // namespace tramelle
