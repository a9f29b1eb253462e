#include "dither/internal/kernel_set.h"

#include <array>
#include <cstddef>

namespace tramelle::detail {

// The one place that names each instruction set's loops.
const KernelSet& KernelsFor(InstructionSet set) {
  static const std::array<KernelSet, 3> kSets = {
    KernelSet{PortableRowKernels(), PortableDraws(), nullptr},
#if TRAMELLE_ROW_X86
    KernelSet{Avx2RowKernels(), PortableDraws(), MakeLaneBandsAvx2},
    KernelSet{Avx512RowKernels(), Avx512Draws(), MakeLaneBandsAvx2},
#else
    KernelSet{PortableRowKernels(), PortableDraws(), nullptr},
    KernelSet{PortableRowKernels(), PortableDraws(), nullptr},
#endif
  };
  return kSets[static_cast<std::size_t>(set)];
}

}  // namespace tramelle::detail
