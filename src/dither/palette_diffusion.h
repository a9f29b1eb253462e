// Error diffusion to a palette: every pixel takes the entry nearest to its
// colour plus the error its earlier neighbours passed on, and passes its own
// error on in the kernel's shares.
//
// Reads the source; writes every pixel of the canvas (the source's size) as
// the written colour of the chosen entry. Rows go from the top, each from the
// left, or with `serpentine` the odd rows from the right with the kernel
// mirrored; nothing random. Without serpentine rows, a band of a megapixel or
// more goes on several threads, each row trailing the one above, and comes
// out as on one thread (a serpentine row needs the whole row above, so those
// stay on one).
//
// Errors are carried in linear light as integers, on the scale
// lin16(v) = round(65535 * lin(v)) of each stored value v (oklab.h). With the
// kernel's divisor D and the sum a (in units of 1/D) the neighbours passed
// on to a channel:
//   wanted = clamp(lin16(v) + floor((a + D/2) / D), low, high)
// where low..high is the palette's box on that channel (the shown colours'
// lowest and highest lin16) widened by its own size on either side: the
// nearest entry in Oklab is not the nearest in linear light, so a mixture
// inside the box may ask for wanted values a little beyond it, while the
// bound keeps every error within twice the box's size so that errors cannot
// run away; the chosen entry is the nearest to wanted (as PaletteNearest
// says), and
// error = wanted - lin16(shown colour of the entry), or with a strength s
// below 1 round(s * (wanted - lin16(shown colour))) as dither/strength.h
// says, goes to the neighbours (dx, dy) as error * w(dx, dy), what the
// rounding leaves going on
// whole to the next pixel of the row. Shares falling outside the picture are
// lost. The integers make the carried errors exact, so a picture gives the
// same result on every run.
#pragma once

#include <memory>

#include "dither/error_diffusion.h"
#include "dither/row_band_renderer.h"
#include "dither/strength.h"
#include "matrix/palette.h"
#include "surface/row_bands.h"
#include "surface/surface.h"

namespace tramelle {

// How the entry nearest to a wanted colour is found.
//   kLinearLight  the smallest squared distance of the lin16 values, in
//                 integers, the lowest index on a tie: the step's error is
//                 then the smallest it can be in the space the errors are
//                 carried in, and the result is the same on every processor.
//                 Each search looks only at the entries that can be nearest
//                 within the wanted colour's cell of a grid over the box.
//   kOklab        the smallest Oklab distance of wanted / 65535, in single
//                 precision with the same operations every time.
// Scored in linear light (dither/score.h), kLinearLight comes out higher
// wherever the picture leaves the palette's hull; bench/palette_quality.cpp
// prints both.
enum class PaletteNearest { kLinearLight, kOklab };

struct PaletteDiffusionParams {
  DiffusionKernel kernel = DiffusionKernel::kFloydSteinberg;
  bool serpentine = false;
  PaletteNearest nearest = PaletteNearest::kLinearLight;
  // 1 diffuses the whole error; 0 passes none on, so that every pixel takes
  // the entry nearest to its own colour (clamped to the box).
  double strength = kFullStrength;
  int threads = kAutoThreads;  // kAutoThreads lets the engine choose
};

void RenderPaletteDiffusion(const Surface& source, Surface& canvas, const Palette& palette,
                            const PaletteDiffusionParams& params);

// The same in bands of rows from the top, one at a time (AnyOrder() false),
// for a picture `width` pixels wide (> 0): every pixel comes out as
// RenderPaletteDiffusion makes it, whatever the bands' heights and the
// threads, and only the errors passed on to the next rows are held. The
// renderer keeps its own copy of the palette.
std::unique_ptr<RowBandRenderer> MakePaletteDiffusionBands(int width, const Palette& palette,
                                                           const PaletteDiffusionParams& params);

}  // namespace tramelle
