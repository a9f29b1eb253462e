// The instruction sets the engines' wide loops are written for, and the one a
// run uses.
//
// Every family of wide loops (RowDecider's decisions, the scaled draws, the
// sixteen-row diffusion lanes) has one table of function pointers per
// instruction set (kernel_set.h). The program runs the fastest set the
// processor has, unless the environment variable TRAMELLE_FORCE_ISA names
// one: `portable`, `avx2` or `avx512` (unset or empty: the fastest), so that
// every path can be run and compared on one machine. A value that names no
// set, or a set the processor lacks, is reported once on stderr and the
// fastest available set at or below the one named is taken (for an unknown
// value, the fastest of all): a forced run never fails, and `portable` is
// honoured everywhere.
#pragma once

#include <string_view>

#include "base/status_or.h"

namespace tramelle::detail {

// The portable C++ loops; AVX2 (gathers, 16-bit lanes); AVX-512 with byte
// permutes (F, BW, VL and VBMI).
enum class InstructionSet { kPortable, kAvx2, kAvx512Vbmi };

bool IsAvailable(InstructionSet set);

// The set a run uses: read once per process from TRAMELLE_FORCE_ISA and the
// processor, then fixed.
InstructionSet ChosenInstructionSet();

// The set TRAMELLE_FORCE_ISA = `value` names, or a refusal that says why
// (an unknown name, or a set the processor lacks).
StatusOr<InstructionSet> ForcedInstructionSet(std::string_view value);

// The fastest available set at or below `wanted` (kPortable at worst).
InstructionSet FastestAvailableUpTo(InstructionSet wanted);

}  // namespace tramelle::detail
