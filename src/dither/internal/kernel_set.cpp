/*
 * Gathers every family's loops into one table per instruction set, built on the first call and
 * handed out by reference.
 */
#include "dither/internal/kernel_set.h"

#include <array>
#include <cstddef>

namespace tramelle::detail {

// The one place that names each instruction set's loops.
const KernelSet& KernelsFor(InstructionSet set) {
  // Rows stand in InstructionSet's order, and off x86 the portable row is repeated so that every
  // index still finds loops.
  static const std::array<KernelSet, 3> kSets = {
    KernelSet{PortableRowKernels(), PortableDraws(), nullptr, nullptr, PortablePlanKernels()},
#if TRAMELLE_ROW_X86
    KernelSet{Avx2RowKernels(), PortableDraws(), MakeLaneBandsAvx2, MakeGreyLaneBandsAvx2,
              Avx2PlanKernels()},
    KernelSet{Avx512RowKernels(), Avx512Draws(), MakeLaneBandsAvx2, MakeGreyLaneBandsAvx2,
              Avx512PlanKernels()},
#else
    KernelSet{PortableRowKernels(), PortableDraws(), nullptr, nullptr, PortablePlanKernels()},
    KernelSet{PortableRowKernels(), PortableDraws(), nullptr, nullptr, PortablePlanKernels()},
#endif
  };
  // No availability check here: kAvx2 is 1 and picks the second row.
  return kSets[static_cast<std::size_t>(set)];
}

}  // namespace tramelle::detail
