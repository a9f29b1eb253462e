/*
 * Picks the instruction set for the process: the fastest the processor supports, unless
 * TRAMELLE_FORCE_ISA names another. ChosenInstructionSet keeps the answer that Choose works out
 * from the environment, the name table and the processor checks. A setting that cannot be met is
 * reported on stderr and replaced by a set that passes those checks.
 */
#include "dither/internal/instruction_set.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tramelle::detail {
namespace {

struct NamedSet {
  std::string_view name;
  InstructionSet set;
};
// Names match exactly, so "AVX2" is refused. ForcedInstructionSet's error text repeats them by
// hand and must change with this table.
constexpr NamedSet kNames[] = {{"portable", InstructionSet::kPortable},
                               {"avx2", InstructionSet::kAvx2},
                               {"avx512", InstructionSet::kAvx512Vbmi}};

std::string_view NameOf(InstructionSet set) {
  for (const NamedSet& named : kNames) {
    if (named.set == set) return named.name;
  }
  return "portable";
}

InstructionSet Choose() {
  const InstructionSet fastest = FastestAvailableUpTo(InstructionSet::kAvx512Vbmi);
  const char* value = std::getenv("TRAMELLE_FORCE_ISA");
  // A variable set to nothing counts as unset, without a warning.
  if (value == nullptr || *value == '\0') return fastest;
  const StatusOr<InstructionSet> forced = ForcedInstructionSet(value);
  if (forced.ok()) return *forced;
  InstructionSet taken = fastest;
  for (const NamedSet& named : kNames) {
    // A known name the processor lacks steps down from that set: avx512 with only AVX2 present
    // gives avx2. An unknown name matches no row and keeps the fastest.
    if (named.name == value) taken = FastestAvailableUpTo(named.set);
  }
  // The only text the engines write: a wrong setting of the environment
  // must not stop a run, and must not pass unnoticed.
  std::fprintf(stderr, "tramelle: %s; using %s\n", forced.status().english().c_str(),
               std::string(NameOf(taken)).c_str());
  return taken;
}

}  // namespace

bool IsAvailable(InstructionSet set) {
  switch (set) {
    case InstructionSet::kPortable:
      return true;
    case InstructionSet::kAvx2:
#if defined(__x86_64__) || defined(__i386__)
      return __builtin_cpu_supports("avx2");
#else
      return false;
#endif
    case InstructionSet::kAvx512Vbmi:
#if defined(__x86_64__) || defined(__i386__)
      // The AVX-512 set keeps the AVX2 diffusion lanes.
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
             __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
             __builtin_cpu_supports("avx512vbmi");
#else
      return false;
#endif
  }
  return false;
}

InstructionSet FastestAvailableUpTo(InstructionSet wanted) {
  for (InstructionSet set : {InstructionSet::kAvx512Vbmi, InstructionSet::kAvx2}) {
    // The comparison needs the enumerators to rise from portable to AVX-512, and the list above to
    // run fastest first.
    if (set <= wanted && IsAvailable(set)) return set;
  }
  return InstructionSet::kPortable;
}

StatusOr<InstructionSet> ForcedInstructionSet(std::string_view value) {
  for (const NamedSet& named : kNames) {
    if (named.name != value) continue;
    if (!IsAvailable(named.set)) {
      return Status::Error("TRAMELLE_FORCE_ISA=" + std::string(value) +
                           ": this processor lacks that instruction set");
    }
    return named.set;
  }
  return Status::Error("TRAMELLE_FORCE_ISA=" + std::string(value) +
                       " is not one of portable, avx2, avx512");
}

InstructionSet ChosenInstructionSet() {
  // Initialised once even when threads race here, so the warning prints at most once and later
  // changes to the environment have no effect.
  static const InstructionSet chosen = Choose();
  return chosen;
}

}  // namespace tramelle::detail
