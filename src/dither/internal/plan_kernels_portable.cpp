#include <cstddef>
#include <cstdint>

#include "dither/internal/plan_kernels.h"

namespace tramelle::detail {

std::size_t DecidePlanRowPortable(const PlanLookup& lookup, const ColourWord* in,
                                  const std::uint8_t* slots, ColourWord* out, std::size_t n,
                                  std::uint32_t* unready) {
  std::size_t missing = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const ColourWord c = in[i];
    const std::uint32_t cell = lookup.cell_red[c & 0xFFu] | lookup.cell_green[(c >> 8) & 0xFFu] |
                               lookup.cell_blue[(c >> 16) & 0xFFu];
    if ((__atomic_load_n(lookup.ready + (cell >> 5), __ATOMIC_ACQUIRE) >> (cell & 31u) & 1u) == 0) {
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
