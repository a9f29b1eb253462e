// One pixel's step of error diffusion, worked out again by a plain pass over
// the picture: the engine's order of work and arithmetic (see
// dither/error_diffusion.h), one pixel and one channel at a time, with
// nothing kept but the sums still to be read. It stops at the pixel asked
// for, so it costs a pass over the rows above it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "dither/error_diffusion.h"
#include "matrix/level_counts.h"
#include "matrix/quantizer.h"
#include "surface/surface.h"

namespace tramelle {

// A share of an earlier pixel's error that flowed into the pixel.
struct DiffusionShare {
  int from_x = 0;
  int from_y = 0;
  int weight = 0;              // of the kernel's divisor
  std::array<int, 3> error{};  // the earlier pixel's error, red, green, blue
};

// A share of the pixel's own error that goes on to a later pixel (only those
// that land inside the picture).
struct DiffusionPass {
  int to_x = 0;
  int to_y = 0;
  int weight = 0;  // of the kernel's divisor
};

// Every value is on the diffusion's scale: the stored values 0..255, or in
// linear light round(4095 * sRGB transfer function(value / 255)).
struct DiffusionStep {
  int top = 255;               // the scale's top: 255, or 4095 in linear light
  int divisor = 1;             // the kernel's divisor D
  int direction = 1;           // the row's direction of work: 1 from the left, -1 from the right
  std::array<int, 3> value{};  // the source value
  // a: the shares that flowed in, in 1/D, with the rounding rest that the
  // previous pixel of the row carried on (`carried`, also in 1/D).
  std::array<int, 3> sum{};
  std::array<int, 3> carried{};
  std::array<int, 3> inflow{};  // floor((a + D/2) / D)
  std::array<int, 3> wanted{};  // clamp(value + inflow, 0, top)
  // The levels on either side of wanted: lower <= wanted <= upper, or one
  // level twice where wanted is that level, or lies beyond every level.
  std::array<ChannelBoundsResult, 3> around{};
  std::array<int, 3> level{};          // the level taken (the nearer, lower on a tie), 0..255
  std::array<int, 3> error{};          // wanted less the level taken, on the scale
  std::vector<DiffusionShare> shares;  // sum == carried + sum of weight * error
  std::vector<DiffusionPass> passes;
};

// The steps of one rendering's pixels, one after another: it keeps the sums
// at every kCheckpointRows-th row it has passed, so that a pixel costs the
// rows from the checkpoint above it rather than the whole picture above it.
// Reads `source`, which must outlive it unchanged.
class DiffusionTracer {
 public:
  DiffusionTracer(const Surface& source, const ChannelCounts& counts,
                  const ErrorDiffusionParams& params);

  // The step of pixel (x, y), inside the source, of
  // RenderErrorDiffusion(source, ..., counts, params).
  DiffusionStep Trace(int x, int y);

 private:
  static constexpr int kCheckpointRows = 64;
  static constexpr int kRingRows =
      3;  // the rows with sums still to be read: a kernel reaches 2 down
  using Sums = std::array<std::int64_t, 3>;
  struct Choice {
    std::size_t lower;  // indices into the channel's levels
    std::size_t upper;
    std::size_t taken;
  };

  const Surface& source_;
  bool serpentine_;
  int divisor_ = 1;
  int top_ = 255;
  DiffusionKernel kernel_;
  std::array<int, 256> scaled_{};
  std::array<std::vector<int>, 3> levels_;        // ascending, 0..255
  std::array<std::vector<int>, 3> level_scaled_;  // the same on the scale
  std::array<std::vector<Choice>, 3> choices_;    // by wanted 0..top
  // The ring of sums (row r in slot r mod kRingRows) as it stands before
  // row k * kCheckpointRows is worked.
  std::vector<std::vector<Sums>> checkpoints_;
};

// The same for one pixel, from a tracer of its own.
DiffusionStep TraceDiffusion(const Surface& source, const ChannelCounts& counts,
                             const ErrorDiffusionParams& params, int x, int y);

}  // namespace tramelle
