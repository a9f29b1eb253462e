/*
 * Decides a row one pixel at a time: the three channel bytes select a cell, the pixel's slot
 * selects one byte of that cell's plan, and the byte leads to a written colour. A pixel with no
 * plan yet leaves `out` untouched and has its index appended to `unready`, in ascending order.
 */
#include <cstddef>
#include <cstdint>

#include "dither/internal/plan_kernels.h"

namespace tramelle::detail {

std::size_t DecidePlanRowPortable(const PlanLookup& lookup, const ColourWord* in,
                                  const std::uint8_t* slots, ColourWord* out, std::size_t n,
                                  std::uint32_t* unready) {
  const bool compared = lookup.entries <= kComparedEntries;
  std::size_t missing = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const ColourWord c = in[i];
    const std::uint32_t cell = lookup.cell_red[c & 0xFFu] | lookup.cell_green[(c >> 8) & 0xFFu] |
                               lookup.cell_blue[(c >> 16) & 0xFFu];
    const std::uint8_t* slot = lookup.plans + cell * kPlanStride + slots[i];
    if (compared) {
      int entry = -1;  // the first entry whose colour c is
      if (lookup.own_multiplier != 0) {
        const std::uint32_t own = lookup.own_entry[OwnBucket(c, lookup.own_multiplier)];
        // Different colours can share a bucket, so the entry counts only when its shown colour
        // equals c.
        if (lookup.shown[own] == c) entry = static_cast<int>(own);
      } else {
        for (int k = 0; entry < 0 && k < lookup.entries; ++k) {
          if (c == lookup.shown[k]) entry = k;
        }
      }
      const std::uint8_t held = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
      // An entry's own colour wins over the plan, even a devised one.
      if (entry < 0 && (held & kPlanDevisedBit) != 0) entry = held & (kComparedEntries - 1);
      if (entry >= 0) {
        out[i] = lookup.written[entry];
      } else {
        unready[missing++] = static_cast<std::uint32_t>(i);
      }
      continue;
    }
    // The acquire load must come before the slot is read. Cell 70 is bit 6 of word 2.
    if ((__atomic_load_n(lookup.ready + (cell >> 5), __ATOMIC_ACQUIRE) >> (cell & 31u) & 1u) == 0) {
      unready[missing++] = static_cast<std::uint32_t>(i);
      continue;
    }
    out[i] = lookup.written[*slot & (lookup.entries <= kMarkedEntries ? ~kPlanDevisedBit : 0xFF)];
  }
  return missing;
}

const PlanKernelSet& PortablePlanKernels() {
  static constexpr PlanKernelSet kSet{DecidePlanRowPortable};
  return kSet;
}

}  // namespace tramelle::detail
