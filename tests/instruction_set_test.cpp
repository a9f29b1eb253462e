/*
 * Checks how an instruction set is picked, from a name or from what the processor offers.
 * Expectations are worked out at run time through IsAvailable, so the tests suit processors with
 * and without the wider sets. Names are passed directly to the parser, while the last test reads
 * the process's environment and holds the chosen set against the parser's answer.
 */
#include "dither/internal/instruction_set.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace tramelle::detail {
namespace {

// The names TRAMELLE_FORCE_ISA takes, and what else it refuses: exact lowercase names only.
TEST(InstructionSetTest, ForcedSetsAreNamedExactly) {
  struct Case {
    std::string_view value;
    InstructionSet set;  // when the processor has it
  };
  constexpr Case kNamed[] = {{"portable", InstructionSet::kPortable},
                             {"avx2", InstructionSet::kAvx2},
                             {"avx512", InstructionSet::kAvx512Vbmi}};
  for (const Case& c : kNamed) {
    const StatusOr<InstructionSet> forced = ForcedInstructionSet(c.value);
    // A known name is still refused on a processor without that set, with a message different from
    // the one for unknown names.
    ASSERT_EQ(forced.ok(), IsAvailable(c.set)) << c.value;
    if (forced.ok()) {
      EXPECT_EQ(*forced, c.set) << c.value;
    } else {
      EXPECT_EQ(forced.status().english(), "TRAMELLE_FORCE_ISA=" + std::string(c.value) +
                                               ": this processor lacks that instruction set");
    }
  }
  // Near misses: wrong case, the enumerator's longer spelling, a leading space and a list are not
  // trimmed, split or matched loosely.
  for (std::string_view unknown : {"AVX2", "sse2", "avx512vbmi", " portable", "portable,avx2"}) {
    const StatusOr<InstructionSet> forced = ForcedInstructionSet(unknown);
    ASSERT_FALSE(forced.ok()) << unknown;
    EXPECT_EQ(forced.status().english(), "TRAMELLE_FORCE_ISA=" + std::string(unknown) +
                                             " is not one of portable, avx2, avx512");
  }
}

TEST(InstructionSetTest, FallsBackToTheFastestAvailableSetAtOrBelowTheOneNamed) {
  EXPECT_EQ(FastestAvailableUpTo(InstructionSet::kPortable), InstructionSet::kPortable);
  const InstructionSet below_avx512 = FastestAvailableUpTo(InstructionSet::kAvx512Vbmi);
  EXPECT_TRUE(IsAvailable(below_avx512));
  // Without AVX-512 the answer depends on the processor, so only its availability is checked
  // above.
  if (IsAvailable(InstructionSet::kAvx512Vbmi)) {
    EXPECT_EQ(below_avx512, InstructionSet::kAvx512Vbmi);
  }
  EXPECT_EQ(FastestAvailableUpTo(InstructionSet::kAvx2),
            IsAvailable(InstructionSet::kAvx2) ? InstructionSet::kAvx2 : InstructionSet::kPortable);
  EXPECT_TRUE(IsAvailable(ChosenInstructionSet()));
}

// A run under TRAMELLE_FORCE_ISA (as CI's portable pass) takes the set it names.
TEST(InstructionSetTest, TheChosenSetIsTheForcedOne) {
  const char* value = std::getenv("TRAMELLE_FORCE_ISA");
  // An empty variable counts as unset, so the fastest available set is expected.
  if (value == nullptr || *value == '\0') {
    EXPECT_EQ(ChosenInstructionSet(), FastestAvailableUpTo(InstructionSet::kAvx512Vbmi));
    return;
  }
  const StatusOr<InstructionSet> forced = ForcedInstructionSet(value);
  if (forced.ok()) {
    EXPECT_EQ(ChosenInstructionSet(), *forced) << value;
  }
}

}  // namespace
}  // namespace tramelle::detail
