/*
 * Turns the Python objects given as keyword arguments into the C++ values for palette, mix,
 * strength, tone and resize, or raises a Python exception naming the argument. Whole numbers go
 * through WholeNumberUpTo, and those that may have a fraction through Number, so bools are refused
 * in both. An object of the wrong kind raises TypeError and a value out of range ValueError; a
 * colour or a resize pair of the wrong length counts as the wrong kind. The readers share no
 * state, but they call the Python API, so the caller must hold the GIL.
 */
#include "keywords.h"

#include <pybind11/numpy.h>
#include <pybind11/stl/filesystem.h>

#include <cmath>
#include <filesystem>
#include <string_view>
#include <vector>

#include "app/palette_program.h"
#include "app/palette_spec.h"
#include "base/messages.h"
#include "dither/strength.h"
#include "matrix/palette_choice.h"
#include "matrix/palette_sources.h"
#include "pixels.h"

namespace py = pybind11;

namespace tramelle::python {
namespace {

// Python's bool is a subclass of int and would pass as 0 or 1 in the number checks; NumPy's bool
// is a type of its own, hence the second test.
bool IsTruthValue(const py::handle& value) {
  return py::isinstance<py::bool_>(value) || py::isinstance(value, NumpyBoolType());
}

// An int or a float (numpy's too), never a bool or a text, and finite.
double Number(const py::handle& value, const char* name) {
  // PyNumber_Check alone is too wide: it also accepts bools and complex numbers.
  const bool number = PyNumber_Check(value.ptr()) && !IsTruthValue(value) &&
                      !py::isinstance<py::str>(value) && !PyComplex_Check(value.ptr());
  if (!number) {
    throw py::type_error(std::string(name) + " needs a number (int or float), not " +
                         TypeName(value) + " " + std::string(py::repr(value)));
  }
  // An int too large for a double, such as 10**400, raises OverflowError here, before the test for
  // finite values.
  const double x = py::float_(py::reinterpret_borrow<py::object>(value));
  if (!std::isfinite(x)) {
    throw py::value_error(std::string(name) + " needs a finite number, not " +
                          std::string(py::repr(value)));
  }
  return x;
}

// A palette given as its colours: (r, g, b) each 0..255, one to 256 of them.
Palette PaletteOfColours(const py::handle& colours) {
  // Tested first because NumPy makes an empty list a float array, which the kind test below would
  // refuse with a misleading message about whole numbers. The message comes from OfColours, which
  // is relied on to refuse an empty list.
  if (py::len(colours) == 0) {
    const StatusOr<Palette> none = Palette::OfColours({}, "palette");
    throw py::value_error(none.status().english());
  }
  const py::array values = NumpyAsArray()(colours);
  const char kind = values.dtype().kind();
  // Only signed and unsigned integer arrays pass, so floats are refused even when whole, as in
  // (255.0, 0, 0). The range is not judged yet: 300 passes here and is refused channel by channel
  // below.
  if (kind != 'i' && kind != 'u') {
    throw py::type_error("palette needs whole numbers (r, g, b) 0..255, not " +
                         values.dtype().attr("name").cast<std::string>());
  }
  // Exactly three columns also keeps the index into channels below within its bounds.
  if (values.ndim() != 2 || values.shape(1) != 3) {
    throw py::value_error(
        "palette needs colours (r, g, b): a sequence of three numbers each, "
        "or an N x 3 array, not shape " +
        std::string(py::str(values.attr("shape"))));
  }
  // tolist gives Python ints whatever the width of the array's type, so no value is narrowed
  // before its range is checked.
  const py::list rows = values.attr("tolist")();
  std::vector<ColourWord> words;
  for (const py::handle row : rows) {
    int channels[3] = {};
    int i = 0;
    for (const py::handle value : row) {
      channels[i++] = WholeNumberUpTo(value, "palette", 255, "colours of 0..255 a channel");
    }
    words.push_back(PackColour(channels[0], channels[1], channels[2]));
  }
  StatusOr<Palette> palette = Palette::OfColours(words, "palette");
  if (!palette.ok()) throw py::value_error(palette.status().english());
  return std::move(palette).value();
}

// Text must be handled before sequences, because a str is a sequence too: "red" has length 3 and
// would be taken for three channels. Bytes are excluded for the same reason, as b"abc" would read
// as 97, 98, 99.
ColourWord ReadColour(const py::handle& colour, const char* name) {
  if (py::isinstance<py::str>(colour)) {
    const StatusOr<ColourWord> parsed = ParseColour(colour.cast<std::string>());
    if (!parsed.ok()) throw py::value_error(std::string(name) + ": " + parsed.status().english());
    return *parsed;
  }
  if (!py::isinstance<py::sequence>(colour) || py::isinstance<py::bytes>(colour) ||
      py::len(colour) != 3) {
    throw py::type_error(std::string(name) +
                         " needs a colour: a name, \"#rrggbb\" or (r, g, b), not " +
                         TypeName(colour));
  }
  const py::sequence channels = py::reinterpret_borrow<py::sequence>(colour);
  int values[3] = {};
  for (std::size_t i = 0; i < 3; ++i)
    values[i] = WholeNumberUpTo(channels[i], name, 255, "channels of 0..255");
  return PackColour(values[0], values[1], values[2]);
}

// One side of `resize`: None (0) or 1..the largest edge.
int ReadSide(const py::handle& side) {
  if (side.is_none()) return 0;
  const int most = SizeLimits{}.max_edge;
  const std::string wanted = "sides of 1 to " + std::to_string(most) + " pixels, or None";
  const int n = WholeNumberUpTo(side, "resize", most, wanted.c_str());
  // WholeNumberUpTo accepts 0, which in a ResizeRequest stands for a side given as None, so an
  // explicit 0 has to be refused here.
  if (n == 0) throw py::value_error("resize needs " + wanted + ", not 0");
  return n;
}

}  // namespace

std::string TypeName(const py::handle& value) {
  return py::str(py::type::of(value).attr("__name__"));
}

// Goes through __index__, so NumPy integers pass and floats do not, not even 3.0. The result is
// text, with a leading minus sign for negatives, so that a number too wide for an int can still be
// compared and quoted in a message.
std::string WholeNumberDigits(const py::handle& value, const char* name) {
  const bool whole = PyIndex_Check(value.ptr()) && !IsTruthValue(value);
  if (!whole) {
    throw py::type_error(std::string(name) + " needs a whole number (int), not " + TypeName(value) +
                         " " + std::string(py::repr(value)));
  }
  // PyNumber_Index returns a new reference; stealing it gives the ownership to the object, where
  // borrowing would leak it.
  return py::str(py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr())));
}

// The lower limit is 0, so callers with a higher minimum test for it themselves, as ReadSide and
// ReadPaletteChoice do. The text in wanted completes the sentence "name needs ...".
int WholeNumberUpTo(const py::handle& value, const char* name, int most, const char* wanted) {
  const std::string digits = WholeNumberDigits(value, name);
  // The order matters: nine digits are at most 999999999, which fits an int, so stoi cannot
  // overflow once the length is checked. With a most of 255, "-1" fails the first test,
  // "4294967297" the second and "300" the third.
  const bool in_range = digits.front() != '-' && digits.size() <= 9 && std::stoi(digits) <= most;
  if (!in_range) throw py::value_error(std::string(name) + " needs " + wanted + ", not " + digits);
  return std::stoi(digits);
}

// Sets either from or palette, never both; with both arguments None the choice stays as
// constructed.
PaletteChoice ReadPaletteChoice(const py::handle& palette, const py::handle& palette_from) {
  PaletteChoice choice;
  if (!palette_from.is_none()) {
    if (!palette.is_none()) {
      throw py::value_error("palette and palette_from each choose the palette: give one of them");
    }
    const std::string wanted = "a colour count from " + std::to_string(kMinChosenColours) + " to " +
                               std::to_string(kMaxChosenColours);
    choice.from = WholeNumberUpTo(palette_from, "palette_from", kMaxChosenColours, wanted.c_str());
    if (choice.from < kMinChosenColours) {
      throw py::value_error("palette_from needs " + wanted + ", not " +
                            std::to_string(choice.from));
    }
    return choice;
  }
  if (palette.is_none()) return choice;
  // Comes before the sequence test below, since a str would pass that as well.
  if (py::isinstance<py::str>(palette)) {
    StatusOr<std::optional<Palette>> resolved = ResolvePaletteSpec(palette.cast<std::string>());
    if (!resolved.ok()) throw py::value_error(resolved.status().english());
    choice.palette = std::move(resolved).value();
    return choice;
  }
  // The os.PathLike protocol: a pathlib.Path lands here and is read as a file, while a plain str
  // has been resolved as a spec above.
  if (py::hasattr(palette, "__fspath__")) {
    const std::filesystem::path path = palette.cast<std::filesystem::path>();
    StatusOr<Palette> read = ReadPaletteFile(path.string());
    if (!read.ok()) throw py::value_error("--palette: " + read.status().english());
    choice.palette = std::move(read).value();
    return choice;
  }
  const bool colours =
      (py::isinstance<py::sequence>(palette) && !py::isinstance<py::bytes>(palette)) ||
      py::isinstance<py::array>(palette);
  if (!colours) {
    throw py::type_error(
        "palette needs a name, a list of colours, a file or (r, g, b) colours, not " +
        TypeName(palette));
  }
  choice.palette = PaletteOfColours(palette);
  return choice;
}

// An empty result means only that None was given; an unknown name raises instead.
std::optional<PaletteMix> ReadMix(const py::handle& mix) {
  if (mix.is_none()) return std::nullopt;
  const std::string names = PaletteMixNames();
  if (!py::isinstance<py::str>(mix)) {
    throw py::type_error("mix needs " + names + ", not " + TypeName(mix));
  }
  const std::string name = mix.cast<std::string>();
  const std::optional<PaletteMix> found = MixOfName(name);
  if (!found) throw py::value_error("mix needs " + names + ", not " + Quoted(name));
  return found;
}

double ReadStrength(const py::handle& strength) {
  const double s = Number(strength, "strength");
  // Number has already refused NaN, which would slip through here because both comparisons are
  // false for it.
  if (s < 0 || s > kFullStrength) {
    throw py::value_error("strength needs a number from 0 to 1, not " +
                          std::string(py::repr(strength)));
  }
  return s;
}

Tone ReadTone(const py::handle& brightness, const py::handle& contrast, const py::handle& gamma,
              const py::handle& saturation) {
  // Braced initialisers run in order, so of several bad arguments the first in this order is
  // reported. Number checks only kind and finiteness; the ranges are left to CheckTone.
  const Tone tone{.brightness = Number(brightness, "brightness"),
                  .contrast = Number(contrast, "contrast"),
                  .gamma = Number(gamma, "gamma"),
                  .saturation = Number(saturation, "saturation")};
  if (const Status checked = CheckTone(tone); !checked.ok()) {
    throw py::value_error(checked.english());
  }
  return tone;
}

std::optional<ResizeRequest> ReadResize(const py::handle& resize, const py::handle& fit,
                                        const py::handle& background) {
  std::string fits;
  for (std::size_t i = 0; i < kFitNames.size(); ++i) {
    // Joins the names for the messages: three names a, b, c give "a, b or c", as only the last
    // index, 2, satisfies i + 1 == 3.
    if (i > 0) fits += i + 1 == kFitNames.size() ? " or " : ", ";
    fits += kFitNames[i].name;
  }
  if (!py::isinstance<py::str>(fit))
    throw py::type_error("fit needs " + fits + ", not " + TypeName(fit));
  const std::string fit_name = fit.cast<std::string>();
  ResizeRequest request;
  bool known = false;
  for (const FitName& named : kFitNames) {
    if (named.name == fit_name) {
      request.fit = named.fit;
      known = true;
    }
  }
  if (!known) throw py::value_error("fit needs " + fits + ", not " + Quoted(fit_name));
  request.background = ReadColour(background, "background");
  // Returns only after fit and background are checked, so a misspelt fit raises even when no
  // resize is asked for.
  if (resize.is_none()) return std::nullopt;
  // Only a tuple or a list will do, so a text of two characters is not taken for a pair.
  if (!(py::isinstance<py::tuple>(resize) || py::isinstance<py::list>(resize)) ||
      py::len(resize) != 2) {
    throw py::type_error("resize needs (width, height), either None to keep the aspect ratio");
  }
  const py::sequence sides = py::reinterpret_borrow<py::sequence>(resize);
  request.width = ReadSide(sides[0]);
  request.height = ReadSide(sides[1]);
  // One side may be missing: (640, None) gives width 640 and height 0. Two zeros would leave no
  // size to work from.
  if (request.width == 0 && request.height == 0) {
    throw py::value_error("resize needs a width, a height or both, not (None, None)");
  }
  return request;
}

}  // namespace tramelle::python
