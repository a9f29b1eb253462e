// The keyword arguments of the module's functions, read strictly: a value of
// the wrong type raises TypeError and one out of its range ValueError, each
// naming the keyword, and nothing is cast silently (a float 300.7 is never
// taken for 300). Everything here is judged before any pixel is touched.
#pragma once

#include <pybind11/pybind11.h>

#include <optional>
#include <string>

#include "dither/palette_mixing.h"
#include "matrix/palette.h"
#include "surface/resize.h"
#include "surface/tone.h"

namespace tramelle::python {

std::string TypeName(const pybind11::handle& value);

// The decimal text of a whole number: a Python int or anything that stands
// for one exactly (numpy.int64), never a bool, and never a float.
std::string WholeNumberDigits(const pybind11::handle& value, const char* name);

// A whole number in 0..most, or ValueError saying `wanted`.
int WholeNumberUpTo(const pybind11::handle& value, const char* name, int most, const char* wanted);

// Where the palette comes from: none (the level boxes), a palette given
// whole, or `from` colours chosen for the picture (ChoosePalette).
struct PaletteChoice {
  std::optional<Palette> palette;
  int from = 0;
};

// `palette`: None, a str as tramelle-cli --palette takes it (a built-in
// name, a list of colours, a file), an os.PathLike naming a palette file or
// a picture, or a sequence of (r, g, b) / an N x 3 integer array.
// `palette_from`: None or a colour count 2..256. At most one of the two.
// A palette the core refuses raises ValueError with the command line's
// message; a file that cannot be read too.
PaletteChoice ReadPaletteChoice(const pybind11::handle& palette,
                                const pybind11::handle& palette_from);

// None for the program's own mix, or a mix's name.
std::optional<PaletteMix> ReadMix(const pybind11::handle& mix);

// A number 0..1 (int or float, not bool).
double ReadStrength(const pybind11::handle& strength);

// The four tone settings, each a number in its range (surface/tone.h).
Tone ReadTone(const pybind11::handle& brightness, const pybind11::handle& contrast,
              const pybind11::handle& gamma, const pybind11::handle& saturation);

// None for the picture's own size, or (width, height) with either side None
// to keep the aspect ratio; `fit` a fit's name and `background` a colour
// name, "#rgb", "#rrggbb" or (r, g, b).
std::optional<ResizeRequest> ReadResize(const pybind11::handle& resize, const pybind11::handle& fit,
                                        const pybind11::handle& background);

}  // namespace tramelle::python
