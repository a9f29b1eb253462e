#include <cstddef>
#include <cstdint>

#include "dither/internal/plan_kernels.h"

namespace tramelle::detail {

std::size_t DecidePlanRowPortable(const PlanLookup& lookup, const ColourWord* in,
                                  const std::uint8_t* slots, ColourWord* out, std::size_t n,
                                  std::uint32_t* unready) {
  const bool compared = lookup.entries <= kComparedEntries;
  const std::uint32_t* bits = compared ? lookup.devised : lookup.ready;
  std::size_t missing = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const ColourWord c = in[i];
    const std::uint32_t cell = lookup.cell_red[c & 0xFFu] | lookup.cell_green[(c >> 8) & 0xFFu] |
                               lookup.cell_blue[(c >> 16) & 0xFFu];
    int entry = -1;  // the first entry whose colour c is
    for (int k = 0; compared && entry < 0 && k < lookup.entries; ++k) {
      if (c == lookup.shown[k]) entry = k;
    }
    if (entry >= 0) {
      out[i] = lookup.written[entry];
      continue;
    }
    if ((__atomic_load_n(bits + (cell >> 5), __ATOMIC_ACQUIRE) >> (cell & 31u) & 1u) == 0) {
      unready[missing++] = static_cast<std::uint32_t>(i);
      continue;
    }
    out[i] = lookup.written[lookup.plans[cell * kPlanStride + slots[i]]];
  }
  return missing;
}

const PlanKernelSet& PortablePlanKernels() {
  static constexpr PlanKernelSet kSet{DecidePlanRowPortable};
  return kSet;
}

}  // namespace tramelle::detail
