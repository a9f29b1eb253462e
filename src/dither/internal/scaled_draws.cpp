/*
 * Fills byte buffers with scaled random draws, either from one chain of states or from four chains
 * interleaved byte by byte. The two public functions check their arguments by assertion, then pass
 * the work to the loops of the chosen instruction set; the portable loops are defined here.
 */
#include "dither/internal/scaled_draws.h"

#include <array>
#include <cassert>

#include "dither/internal/kernel_set.h"
#include "dither/internal/random_jump.h"

namespace tramelle::detail {
namespace {

void ScaledDrawsPortable(std::uint32_t state, DrawScale scale, std::uint8_t* out, std::size_t n) {
  FillWithDraws(state, std::span<std::uint8_t>(out, n),
                [scale](int r) { return static_cast<std::uint8_t>(ScaleDraw(r, scale)); });
}

// One chain per run, the four side by side.
void InterleavedScaledDrawsPortable(const std::array<std::uint32_t, kInterleavedRuns>& row_states,
                                    DrawScale scale, std::uint8_t* out, std::size_t n) {
  std::array<std::uint32_t, kInterleavedRuns> states = row_states;
  std::size_t i = 0;
  for (; i + kInterleavedRuns <= n; i += kInterleavedRuns) {
    for (std::size_t k = 0; k < kInterleavedRuns; ++k) {
      // The state steps before it is read, so the first byte of a run comes from the state after
      // row_states[k], not from that state itself.
      states[k] = kRandomStep(states[k]);
      out[i + k] = static_cast<std::uint8_t>(ScaleDraw(DrawOfState(states[k]), scale));
    }
  }
  // With n = 10 the rounds above fill bytes 0-7 and this fills 8 and 9 from chains 0 and 1; no
  // later draw needs their new states.
  for (std::size_t k = 0; i + k < n; ++k) {
    out[i + k] = static_cast<std::uint8_t>(ScaleDraw(DrawOfState(kRandomStep(states[k])), scale));
  }
}

}  // namespace

DrawKernelSet PortableDraws() { return {ScaledDrawsPortable, InterleavedScaledDrawsPortable}; }

void ScaledDraws(std::uint32_t state, DrawScale scale, std::span<std::uint8_t> out,
                 InstructionSet set) {
  // FitsInAByte keeps the casts in the loops lossless: with span 235 and low 10 the largest draw,
  // 32767, gives 234 + 10 = 244.
  assert(IsAvailable(set) && scale.FitsInAByte());
  KernelsFor(set).draws.scaled_draws(state, scale, out.data(), out.size());
}

void InterleavedScaledDraws(const std::array<std::uint32_t, kInterleavedRuns>& row_states,
                            DrawScale scale, std::span<std::uint8_t> out, InstructionSet set) {
  assert(IsAvailable(set) && scale.FitsInAByte());
  KernelsFor(set).draws.interleaved_scaled_draws(row_states, scale, out.data(), out.size());
}

}  // namespace tramelle::detail
