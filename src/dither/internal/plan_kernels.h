// The wide loops of ordered dithering to a palette: each pixel's colour
// cell, whether its plan is devised, and the written colour of the entry its
// slot picks, many pixels at once. One file per instruction set; they reach
// the palette renderer through the kernel sets (kernel_set.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "surface/surface.h"

namespace tramelle::detail {

// The tables of one MixingPlans a loop reads (palette_mixing.h).
struct PlanLookup {
  // kCells plans of kPlanStride bytes, then at least kPlanTail readable bytes;
  // each slot its entry (| kPlanDevisedBit, see kMarkedEntries) once
  // devised, zero before.
  const std::uint8_t* plans;
  // One bit a cell, cell k at bit k % 32 of word k / 32: set when the cell's
  // plan is devised and no entry's colour lies in it.
  const std::uint32_t* ready;
  // The shown colour of each entry (256 words, unused ones zero).
  const ColourWord* shown;
  // The cell of a colour is cell_red[r] | cell_green[g] | cell_blue[b].
  const std::uint32_t* cell_red;
  const std::uint32_t* cell_green;
  const std::uint32_t* cell_blue;
  // The written colour of each entry (256 words, unused ones zero).
  const ColourWord* written;
  // Entries in the palette (1..256).
  int entries;
  // In palettes of up to kComparedEntries entries, the one entry whose
  // shown colour colour c can be: own_entry[OwnBucket(c, own_multiplier)]
  // (kOwnBuckets words) is the first entry whose shown colour falls in that
  // bucket, and no two different shown colours share a bucket (every bucket
  // no colour falls in holds 0). own_multiplier is 0 when no multiplier
  // was found that parts the colours; the loops then compare with every
  // entry.
  std::uint32_t own_multiplier;
  const std::uint32_t* own_entry;
};

inline constexpr int kOwnBucketBits = 5;
inline constexpr int kOwnBuckets = 1 << kOwnBucketBits;
// The bucket of colour word c under a multiplier: the top bits of c * m.
constexpr std::uint32_t OwnBucket(std::uint32_t c, std::uint32_t multiplier) {
  return (c * multiplier) >> (32 - kOwnBucketBits);
}

inline constexpr std::size_t kPlanStride = 64;
inline constexpr int kComparedEntries = 16;
// In palettes of up to kMarkedEntries entries a devised plan's slot holds
// its entry with kPlanDevisedBit set, so that a slot read tells whether the
// plan is there (its memory is zero until it is).
inline constexpr int kMarkedEntries = 128;
inline constexpr std::uint8_t kPlanDevisedBit = 0x80;
// In palettes of up to kComparedEntries entries a devised slot of a cell in
// which an entry's shown colour lies also has kPlanHoldsEntryBit set: only
// the pixels whose slots have it (or are not devised) can be an entry's
// own colour.
inline constexpr std::uint8_t kPlanHoldsEntryBit = 0x40;
// Bytes a loop may read past the last plan's last slot: a slot is read as
// the low byte of a four-byte word.
inline constexpr std::size_t kPlanTail = 4;

// The cell level of a stored channel value, the nearest of 64 levels:
// (v * 63 + 127) / 255, which the wide loops form as (n + (n >> 8) + 1) >> 8.
constexpr std::uint32_t CellLevel(std::uint32_t v) { return (v * 63 + 127) / 255; }

// Channel `channel`'s (0 red, 1 green, 2 blue) part of a cell's number for
// its cell level q. Cells are laid in bricks of 4 x 4 x 4 levels, 64 plans
// of 64 bytes to a brick: a page of memory holds a brick, and the colours
// of neighbouring pixels, which are near one another, find their plans on
// few pages. Within a brick the two low bits of each level, red lowest;
// bricks numbered by the rest, red lowest.
constexpr std::uint32_t CellBits(std::uint32_t q, int channel) {
  return ((q & 3u) << (2 * channel)) | ((q & ~3u) << (4 + 4 * channel));
}
// The cell level of `channel` in cell number `cell`.
constexpr std::uint32_t CellLevelOf(std::uint32_t cell, int channel) {
  return ((cell >> (2 * channel)) & 3u) | (((cell >> (6 + 4 * channel)) & 15u) << 2);
}

// Decides n pixels: out[i] = written[plan(cell(in[i]))[slots[i]]] for every
// pixel it takes, and for the others writes i to unready (in increasing
// order) and leaves out[i] to the caller. Returns how many it left. With
// palettes of up to kComparedEntries entries a pixel whose colour is an
// entry's shown colour takes the first such entry's written colour, and it
// leaves the other pixels whose slots are not devised; with more entries it
// leaves every pixel whose cell is not ready. slots[i] < kPlanStride.
using DecidePlanRow = std::size_t (*)(const PlanLookup& lookup, const ColourWord* in,
                                      const std::uint8_t* slots, ColourWord* out, std::size_t n,
                                      std::uint32_t* unready);

struct PlanKernelSet {
  DecidePlanRow decide_plan_row;
};

const PlanKernelSet& PortablePlanKernels();
#if defined(__x86_64__) || defined(__i386__)
const PlanKernelSet& Avx2PlanKernels();
const PlanKernelSet& Avx512PlanKernels();
#endif

// The portable loop, which the wide ones finish their rows with.
std::size_t DecidePlanRowPortable(const PlanLookup& lookup, const ColourWord* in,
                                  const std::uint8_t* slots, ColourWord* out, std::size_t n,
                                  std::uint32_t* unready);

}  // namespace tramelle::detail
