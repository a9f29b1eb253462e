// Error diffusion: every pixel takes the level nearest to its value plus the
// error its earlier neighbours passed on, and passes its own error on to the
// neighbours it has not reached yet, in fixed shares.
//
// Reads the source; writes every pixel of the canvas, which has the source's
// size. Rows are worked from the top, each from the left, or with the
// serpentine option the odd rows (1, 3, ...) from the right with the kernel
// mirrored. Each channel is diffused on its own onto its level set: the levels
// of 0..255 that the quantiser's bounds give for the channel's count
// (multiples of its output step; a bound above 255, such as 288 at 8 levels,
// is left out). Nothing random: one picture gives one result, on any number
// of threads and with any instruction set. Non-serpentine sRGB diffusion goes
// sixteen rows at a time where the instruction set has lanes for it
// (internal/diffusion_lanes.h), with `threads` above one in bands of sixteen
// rows on several threads, each band trailing the one above. Otherwise, with
// `threads` above one, non-serpentine rows are dealt to threads in bands,
// each row trailing the one above. A serpentine row starts where the row
// above ends and needs all of it, so serpentine runs stay on one thread.
// Left to choose, the engine takes several threads from about a megapixel
// on, one below.
//
// The arithmetic is exact in integers. With the kernel's divisor D and
// weights w (sum w <= D), a pixel with source value v whose neighbours passed
// on the sum a (in units of 1/D):
//   wanted = clamp(v + floor((a + D/2) / D), 0, 255)  // nearest, halves up
//   level  = the level nearest to wanted, the lower one on a tie
//   error  = wanted - level                             // -255..255
// and each neighbour (dx, dy) of the kernel gets error * w(dx, dy) added to
// its a; what the rounding leaves, a - D * floor((a + D/2) / D), goes on
// whole to the next pixel of the row. The shares that would fall outside the
// picture are lost (and Atkinson's 2/8 that no neighbour gets, by design).
// The clamp keeps every error within -255..255, so every sum a stays within
// -(255 + 1/2) * D..(255 + 1/2) * D and nothing wraps.
//
// With `linear` the same is done in linear light: v, wanted and the levels
// are taken at lin(value) = round(4095 * sRGB transfer function(value / 255))
// and wanted is clamped to 0..4095, so a flat area keeps its brightness as
// seen from afar; the level nearest to wanted is the one whose lin is
// nearest, the lower on a tie, and it is that level which is written.
#pragma once

#include <array>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "dither/internal/instruction_set.h"
#include "dither/row_band_renderer.h"
#include "dither/strength.h"
#include "matrix/level_counts.h"
#include "surface/grey_plane.h"
#include "surface/row_bands.h"
#include "surface/surface.h"

namespace tramelle {

enum class DiffusionKernel {
  kFloydSteinberg,
  kJarvisJudiceNinke,
  kStucki,
  kAtkinson,
  kBurkes,
  kSierra,
  kSierraLite,
};

inline constexpr int kDiffusionLinearTop = 4095;  // linear light's scale

struct ErrorDiffusionParams {
  DiffusionKernel kernel = DiffusionKernel::kFloydSteinberg;
  bool serpentine = false;          // odd rows right to left
  bool linear = false;              // diffuse in linear light
  double strength = kFullStrength;  // see dither/strength.h
  int threads = kAutoThreads;       // kAutoThreads lets the engine choose
};

void RenderErrorDiffusion(const Surface& source, Surface& canvas, const ChannelCounts& counts,
                          const ErrorDiffusionParams& params);

// The render of a grey picture, every pixel's channels equal, to
// `level_count` levels in every channel, from one plane into another of the
// same size: canvas byte v at (x, y) where RenderErrorDiffusion of the
// picture's colour words with that count in every channel makes v * 0x010101
// there, with the same params. Each channel is diffused on its own with the
// same values and levels, so one is worked for all three.
void RenderGreyErrorDiffusion(GreyPlane source, MutableGreyPlane canvas, int level_count,
                              const ErrorDiffusionParams& params);

// The same render of a picture `width` pixels wide a band of rows at a time,
// in order from the top (AnyOrder() false), on the caller's thread
// (params.threads is not used): every pixel comes out as RenderErrorDiffusion
// makes it, whatever the bands' heights. Only the error passed on to the next
// few rows is held, so memory grows with the width alone and a picture of any
// height can be streamed. Requires width > 0.
std::unique_ptr<RowBandRenderer> MakeErrorDiffusionBands(int width, const ChannelCounts& counts,
                                                         const ErrorDiffusionParams& params);

namespace detail {

// The levels of 0..255 a channel of `level_count` levels comes out as,
// ascending. Requires IsValidLevelCount(level_count).
std::vector<int> LevelSet(int level_count);

// RenderErrorDiffusion with the loops of `set`, which must be available.
void RenderErrorDiffusionWith(InstructionSet set, const Surface& source, Surface& canvas,
                              const ChannelCounts& counts, const ErrorDiffusionParams& params);
void RenderGreyErrorDiffusionWith(InstructionSet set, GreyPlane source, MutableGreyPlane canvas,
                                  int level_count, const ErrorDiffusionParams& params);

}  // namespace detail
}  // namespace tramelle
