// The row kernels behind RowDecider, one file per instruction set, each
// compiled with its own options: portable C++, AVX2, and AVX-512 with byte
// permutes. They reach RowDecider through the kernel sets (kernel_set.h);
// nothing else calls them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "dither/internal/row_decider.h"

namespace tramelle::detail {

// Where the cut words of a run of pixels come from: the cycle of `period`
// words from position k on, stored with kCycleTail more. A row of cut words
// that does not repeat is a cycle that never wraps.
struct CutCycle {
  const std::uint32_t* words;
  std::size_t period;
  std::size_t k;
};
inline constexpr std::size_t kNoWrap = SIZE_MAX;

// One instruction set's loops over n pixels.
struct RowKernelSet {
  void (*decide_by_cuts)(const RowDecider&, const ColourWord* in, CutCycle cuts, ColourWord* out,
                         std::size_t n, RowInput input);
  void (*decide_by_thresholds)(const RowDecider&, const ColourWord* in,
                               const std::uint8_t* thresholds, ColourWord* out, std::size_t n);
  void (*decide_by_cut_index)(const RowDecider&, const ColourWord* in, const std::uint16_t* index,
                              std::span<const std::uint32_t> cut_words, ColourWord* out,
                              std::size_t n);
};

const RowKernelSet& PortableRowKernels();
#if defined(__x86_64__) || defined(__i386__)
#define TRAMELLE_ROW_X86 1
const RowKernelSet& Avx2RowKernels();
const RowKernelSet& Avx512RowKernels();
#endif

// The decisions of one channel's tables; the wide loops finish their rows
// with these.
RowDecider::Channel ChannelOf(int level_count, Light light);
bool SameDecisions(const RowDecider::Channel& a, const RowDecider::Channel& b);
void DecideByCutsPortable(const RowDecider& decider, const ColourWord* in, CutCycle cuts,
                          ColourWord* out, std::size_t n, RowInput input);
void DecideByThresholdsPortable(const RowDecider& decider, const ColourWord* in,
                                const std::uint8_t* thresholds, ColourWord* out, std::size_t n);
void DecideByCutIndexPortable(const RowDecider& decider, const ColourWord* in,
                              const std::uint16_t* index, const std::uint32_t* cut_words,
                              ColourWord* out, std::size_t n);

}  // namespace tramelle::detail
