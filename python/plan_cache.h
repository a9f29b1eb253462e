// The mixing plans of the palettes recent calls rendered to, kept across
// calls. A plan depends only on the palette, the mix and the colour, and
// devising the plans is most of a first render to a palette; a script that
// dithers many pictures to one palette pays it once. Calls on several
// threads share the plans, which are made for that.
#pragma once

#include <memory>

#include "dither/palette_mixing.h"
#include "matrix/palette.h"

namespace tramelle::python {

// The plans of `palette` and `mix`, the same as a fresh program makes;
// the few last asked for are kept.
std::shared_ptr<const MixingPlans> SharedPlans(const Palette& palette, PaletteMix mix);

}  // namespace tramelle::python
