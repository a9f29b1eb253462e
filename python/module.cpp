// import tramelle: the core's methods over numpy arrays.
//
// Every rendering is a PictureRun: a fresh program whose source is the given
// pixels, its boxes and switches set from the keyword arguments as the
// command line's steps set them, and one press of the method's button. The
// results are therefore tramelle-cli's, byte for byte, and the methods are
// the command table's rows: a new row is a new method here too. The GIL is
// released while the core works; calls share nothing, so threads may call
// at once.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl/filesystem.h>

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/command_table.h"
#include "app/commands.h"
#include "app/control_ids.h"
#include "app/panel_state.h"
#include "app/picture_run.h"
#include "app/pixel_explanation.h"
#include "base/messages.h"
#include "base/utf.h"
#include "base/version.h"
#include "dither/score.h"
#include "matrix/level_grid.h"
#include "matrix/matrix_store.h"
#include "picture/picture_file.h"
#include "pixels.h"

namespace py = pybind11;

namespace tramelle::python {
namespace {

// What the keyword arguments of a rendering ask for.
struct RenderRequest {
  const CommandRow* command = nullptr;
  ActionRecord::Settings settings;
  std::optional<std::filesystem::path> matrix_path;
  std::optional<std::string> matrix_text;
};

// Raises NotImplementedError: a setting whose feature is yet to come.
[[noreturn]] void RaiseNotYet(const char* message) {
  PyErr_SetString(PyExc_NotImplementedError, message);
  throw py::error_already_set();
}

// Raises OSError with `status`'s message: a file that cannot be read or written.
[[noreturn]] void RaiseFileError(const Status& status) {
  PyErr_SetString(PyExc_OSError, status.english().c_str());
  throw py::error_already_set();
}

std::string TypeName(const py::handle& value) {
  return py::str(py::type::of(value).attr("__name__"));
}

// The decimal text of a whole number: a Python int or anything that stands
// for one exactly (numpy.int64), never a bool, and never a float: 300.7 is
// refused, not cut to 300.
std::string WholeNumberDigits(const py::handle& value, const char* name) {
  const bool truth_value =
      py::isinstance<py::bool_>(value) || py::isinstance(value, NumpyBoolType());
  const bool whole = PyIndex_Check(value.ptr()) && !truth_value;
  if (!whole) {
    throw py::type_error(std::string(name) + " needs a whole number (int), not " + TypeName(value) +
                         " " + std::string(py::repr(value)));
  }
  return py::str(py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr())));
}

// The same as the text a box holds.
std::u16string WholeNumberText(const py::handle& value, const char* name) {
  return FromUtf8(WholeNumberDigits(value, name));
}

// A whole number in 0..most, or ValueError saying `wanted`.
int WholeNumberUpTo(const py::handle& value, const char* name, int most, const char* wanted) {
  const std::string digits = WholeNumberDigits(value, name);
  const bool in_range = digits.front() != '-' && digits.size() <= 9 && std::stoi(digits) <= most;
  if (!in_range) throw py::value_error(std::string(name) + " needs " + wanted + ", not " + digits);
  return std::stoi(digits);
}

const CommandRow& MethodRow(const std::string& method) {
  const CommandRow* row = FindCommandByName(method);
  if (row == nullptr || row->kind != CommandKind::kMethod) {
    throw py::value_error("unknown method " + Quoted(method) +
                          ": tramelle.methods() lists the methods");
  }
  return *row;
}

void SetLevels(const py::handle& levels, ActionRecord::Settings& settings) {
  if (py::isinstance<py::tuple>(levels) || py::isinstance<py::list>(levels)) {
    const py::sequence counts = py::reinterpret_borrow<py::sequence>(levels);
    if (counts.size() != 3) {
      throw py::value_error("levels needs one count, or three (red, green, blue), not " +
                            std::to_string(counts.size()));
    }
    for (std::size_t i = 0; i < 3; ++i) settings.boxes[i] = WholeNumberText(counts[i], "levels");
    return;
  }
  const std::u16string text = WholeNumberText(levels, "levels");
  settings.boxes[0] = settings.boxes[1] = settings.boxes[2] = text;
}

bool SwitchValue(const py::handle& value, const char* name) {
  if (!py::isinstance<py::bool_>(value)) {
    throw py::type_error(std::string(name) + " needs True or False, not " + TypeName(value));
  }
  return value.cast<bool>();
}

// A 2-D array of integers as matrix text: one row a line.
std::string MatrixText(const py::handle& matrix) {
  const py::array values = NumpyAsArray()(matrix);
  const char kind = values.dtype().kind();
  if (kind != 'i' && kind != 'u') {
    throw py::type_error("matrix needs integers (a 2-D int array or nested lists), not " +
                         values.dtype().attr("name").cast<std::string>());
  }
  if (values.ndim() != 2) {
    throw py::value_error("matrix needs 2 dimensions (rows, columns), not " +
                          std::to_string(values.ndim()));
  }
  const py::list rows = values.attr("tolist")();
  std::string text;
  for (const py::handle row : rows) {
    for (const py::handle value : row) text += std::string(py::str(value)) + ' ';
    text += '\n';
  }
  return text;
}

RenderRequest ReadRequest(const std::string& method, const py::object& levels,
                          const py::object& size, const std::string& light,
                          const std::string& weights, const py::object& serpentine,
                          const py::object& matrix, const py::object& palette,
                          const py::object& mix, const py::object& strength) {
  if (!palette.is_none() || !mix.is_none()) {
    RaiseNotYet("palette and mix are not available yet: leave them None");
  }
  if (!(py::isinstance<py::int_>(strength) || py::isinstance<py::float_>(strength)) ||
      py::isinstance<py::bool_>(strength) || strength.cast<double>() != 1.0) {
    RaiseNotYet("strength other than 1.0 is not available yet");
  }
  RenderRequest request;
  request.command = &MethodRow(method);
  SetLevels(levels, request.settings);
  request.settings.boxes[3] = WholeNumberText(size, "size");
  if (light != "linear" && light != "srgb") {
    throw py::value_error("light needs linear or srgb, not " + Quoted(light));
  }
  request.settings.linear_light = light == "linear";
  if (weights != "equal" && weights != "green") {
    throw py::value_error("weights needs equal or green, not " + Quoted(weights));
  }
  request.settings.green_emphasis = weights == "green";
  request.settings.serpentine = SwitchValue(serpentine, "serpentine");
  if (matrix.is_none()) return request;
  if (request.command->id != kCustomMatrixCommand) {
    throw py::value_error("matrix is for the method \"custom\", not " + Quoted(method));
  }
  if (py::isinstance<py::str>(matrix) || py::hasattr(matrix, "__fspath__")) {
    request.matrix_path = matrix.cast<std::filesystem::path>();
  } else {
    request.matrix_text = MatrixText(matrix);
  }
  return request;
}

// Renders `pixels` as `request` says, without the GIL; a refusal raises
// ValueError with the command's message.
std::unique_ptr<PictureRun> Render(PixelArray& pixels, const RenderRequest& request) {
  std::unique_ptr<PictureRun> run;
  Status status = Status::Ok();
  {
    py::gil_scoped_release unlocked;
    run = std::make_unique<PictureRun>(std::move(pixels.picture));
    run->Apply(request.settings);
    if (request.matrix_path) {
      status = LoadCustomMatrix(run->program(), request.matrix_path->string());
    } else if (request.matrix_text) {
      status = run->UseMatrixText(*request.matrix_text);
      if (!status.ok()) status = Status::Error("matrix: " + status.english());
    }
    if (status.ok()) status = run->Press(request.command->id);
  }
  if (!status.ok()) throw py::value_error(status.english());
  return run;
}

// Frees a run's surfaces without the GIL, so that other threads go on.
void Discard(std::unique_ptr<PictureRun>& run) {
  py::gil_scoped_release unlocked;
  run.reset();
}

py::array_t<std::uint8_t> Dither(const py::object& pixels, const std::string& method,
                                 const py::object& levels, const py::object& size,
                                 const std::string& light, const std::string& weights,
                                 const py::object& serpentine, const py::object& matrix,
                                 const py::object& palette, const py::object& mix,
                                 const py::object& strength) {
  const RenderRequest request =
      ReadRequest(method, levels, size, light, weights, serpentine, matrix, palette, mix, strength);
  PixelArray source = ReadPixelArray(pixels, "pixels");
  std::unique_ptr<PictureRun> run = Render(source, request);
  const Surface& canvas = run->program().CanvasSurface;
  if (source.channels == 1) {
    bool grey = false;
    {
      py::gil_scoped_release unlocked;
      grey = IsGrey(canvas);
    }
    if (!grey) {
      throw py::value_error(
          "the result of this grey picture has colours (levels or thresholds differ between "
          "the channels): pass it as H x W x 3 to keep them");
    }
  }
  py::array_t<std::uint8_t> result = WritePixelArray(canvas, source.channels, source.alpha);
  Discard(run);
  return result;
}

int Coordinate(const py::handle& value, const char* name) {
  return WholeNumberUpTo(value, name, kMaxPictureEdge, "a pixel column or row from 0");
}

py::dict Explain(const py::object& pixels, const py::object& x_value, const py::object& y_value,
                 const std::string& method, const py::object& levels, const py::object& size,
                 const std::string& light, const std::string& weights, const py::object& serpentine,
                 const py::object& matrix, const py::object& palette, const py::object& mix,
                 const py::object& strength) {
  const int x = Coordinate(x_value, "x");
  const int y = Coordinate(y_value, "y");
  const RenderRequest request =
      ReadRequest(method, levels, size, light, weights, serpentine, matrix, palette, mix, strength);
  PixelArray source = ReadPixelArray(pixels, "pixels");
  const int width = source.picture.width();
  const int height = source.picture.height();
  if (x >= width || y >= height) {
    throw py::value_error("pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                          ") lies outside the " + std::to_string(width) + "x" +
                          std::to_string(height) + " picture");
  }
  const std::unique_ptr<PictureRun> run = Render(source, request);
  const PixelExplanation explained = *ExplainPixel(run->program(), x, y);
  const auto colour = [](ColourWord c) { return py::make_tuple(RedOf(c), GreenOf(c), BlueOf(c)); };
  py::dict bounds;
  const char* const kChannels[] = {"red", "green", "blue"};
  for (int i = 0; i < 3; ++i) {
    bounds[kChannels[i]] =
        explained.threshold
            ? py::object(py::make_tuple(explained.bounds[i].lower, explained.bounds[i].upper))
            : py::object(py::none());
  }
  py::dict result;
  result["x"] = x;
  result["y"] = y;
  result["source"] = colour(explained.source);
  result["result"] = colour(explained.canvas);
  result["method"] = std::string(explained.method);
  result["threshold"] =
      explained.threshold ? py::object(py::int_(*explained.threshold)) : py::object(py::none());
  result["levels"] = bounds;
  result["text"] = ExplanationLine(explained);
  return result;
}

py::array_t<std::uint8_t> ThresholdMatrix(const std::string& method, const py::object& size) {
  const CommandRow& row = MethodRow(method);
  if (!row.writes_matrix_store || row.id == kCustomMatrixCommand) {
    throw py::value_error("method " + Quoted(method) +
                          " has no threshold matrix of its own to show");
  }
  RenderRequest request;
  request.command = &row;
  request.settings.boxes = {u"2", u"2", u"2", WholeNumberText(size, "size")};
  PixelArray one_pixel{.picture = Surface(1, 1), .alpha = {}};
  const std::unique_ptr<PictureRun> run = Render(one_pixel, request);
  const Program& program = run->program();
  py::array_t<std::uint8_t> result({program.MatrixHeight, program.MatrixWidth});
  auto cells = result.mutable_unchecked<2>();
  for (int y = 0; y < program.MatrixHeight; ++y) {
    for (int x = 0; x < program.MatrixWidth; ++x) {
      cells(y, x) = static_cast<std::uint8_t>(program.ThresholdMatrix[CellIndex(x, y)]);
    }
  }
  return result;
}

py::dict Methods() {
  py::dict methods;
  for (const CommandRow& row : CommandTable()) {
    if (row.kind == CommandKind::kMethod)
      methods[py::str(std::string(row.cli_name))] = std::string(row.description);
  }
  return methods;
}

py::object Score(const py::object& source, const py::object& result) {
  PixelArray before = ReadPixelArray(source, "source");
  PixelArray after = ReadPixelArray(result, "result");
  if (!before.picture.SameSize(after.picture)) {
    throw py::value_error("source is " + std::to_string(before.picture.width()) + "x" +
                          std::to_string(before.picture.height()) + " but result is " +
                          std::to_string(after.picture.width()) + "x" +
                          std::to_string(after.picture.height()));
  }
  tramelle::Score score;
  {
    py::gil_scoped_release unlocked;
    score = ScoreCanvas(before.picture, after.picture);
  }
  return py::module_::import("tramelle").attr("Score")(score.psnr, score.ssim);
}

py::array_t<std::uint8_t> Load(const std::filesystem::path& path, bool orient) {
  Surface picture;
  PictureExtras extras{.orient = orient};
  Status status = Status::Ok();
  {
    py::gil_scoped_release unlocked;
    status = LoadPictureFile(path.string(), picture, {}, &extras);
  }
  if (!status.ok()) RaiseFileError(status);
  if (!extras.colour_profile.empty()) {
    PyErr_WarnEx(PyExc_UserWarning,
                 (Quoted(path.string()) + " has the colour profile " +
                  Quoted(extras.colour_profile) + "; its colours are read as sRGB")
                     .c_str(),
                 1);
  }
  return WritePixelArray(picture, 3, {});
}

// The level counts `levels` names, as dither takes them.
ChannelCounts CountsOf(const py::handle& levels) {
  ActionRecord::Settings settings;
  SetLevels(levels, settings);
  std::array<int, 3> counts{};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string text = ToUtf8(settings.boxes[i]);
    counts[i] = text.size() <= 3 ? std::stoi(text) : 0;
    if (!IsValidLevelCount(counts[i]))
      throw py::value_error("levels needs counts from 2 to 256, not " + text);
  }
  return {counts[0], counts[1], counts[2]};
}

void Save(const std::filesystem::path& path, const py::object& pixels,
          const py::object& png_compression, const py::object& levels, const std::string& light) {
  const int compression =
      WholeNumberUpTo(png_compression, "png_compression", 9, "a number from 0 to 9");
  PixelArray picture = ReadPixelArray(pixels, "pixels", Alpha::kKeepColours);
  if (light != "linear" && light != "srgb") {
    throw py::value_error("light needs linear or srgb, not " + Quoted(light));
  }
  const std::vector<ColourWord> grid =
      levels.is_none()
          ? std::vector<ColourWord>{}
          : LevelGridColours(CountsOf(levels), light == "linear" ? Light::kLinear : Light::kSrgb);
  SaveOptions options{.png_compression = compression, .level_grid = grid};
  if (picture.channels == 4) options.alpha = picture.alpha;
  Status status = Status::Ok();
  {
    py::gil_scoped_release unlocked;
    status = SavePictureFile(picture.picture, path.string(), options);
  }
  if (!status.ok()) RaiseFileError(status);
}

// The number a box holds at start-up, the default of its keyword, so that
// what a call leaves out is as tramelle-cli starts.
py::int_ StartingBox(int box_id) { return py::int_(py::str(ToUtf8(PanelState().BoxText(box_id)))); }

std::string StartingWeights() { return PanelState().IsGreenEmphasisOn() ? "green" : "equal"; }

constexpr char kDitherDoc[] = R"(Dithers a picture by one of the command table's methods.

pixels: a uint8 array (or anything numpy.asarray takes, such as a Pillow
    image) of shape H x W (grey), H x W x 3 (RGB) or H x W x 4 (RGBA; the
    colours are laid over white, as the picture reader does, and the alpha
    is kept). Any other dtype raises TypeError: nothing is cast.
method: a name from tramelle.methods(), as tramelle-cli --press takes it.
levels: the level count of every channel, 2..256, or three (red, green,
    blue), as --levels.
size: the matrix size, as --size (the methods that take one).
Settings left out are as tramelle-cli starts.
light: "srgb" (decide on the stored values) or "linear", as --light.
weights: "green" or "equal", the grey weights of "mono", as --weights.
serpentine: error diffusion works every other row from the right.
matrix: for method "custom": a 2-D array of integers (ranks 0..N-1 each
    once, or thresholds 0..255) or the path of a matrix text file, as
    --matrix.
palette, mix, strength: not available yet; leave them at their defaults.

Returns a new uint8 array of the shape of `pixels`, equal byte for byte to
what tramelle-cli saves for the same picture and steps. Settings the method
refuses raise ValueError with tramelle-cli's message. The GIL is released
while it works.)";

constexpr char kExplainDoc[] = R"(Why pixel (x, y) of the dithered picture is what it is.

Takes the picture and the settings of tramelle.dither. Returns a dict:
source and result (the pixel's colours), method, threshold (0..255, or None
where no threshold decided, as in error diffusion), levels (per channel the
lower and upper level it was decided between, or None) and text (the line
tramelle-cli --explain X,Y prints).)";

}  // namespace
}  // namespace tramelle::python

PYBIND11_MODULE(_tramelle, module) {
  using namespace tramelle::python;
  module.doc() = "Tramelle's dithering methods over numpy arrays.";
  module.attr("__version__") = std::string(tramelle::kVersion);
  module.def("dither", &Dither, kDitherDoc, py::arg("pixels"), py::arg("method") = "ordered",
             py::kw_only(), py::arg("levels") = StartingBox(tramelle::kRedLevelBox),
             py::arg("size") = StartingBox(tramelle::kMatrixSizeBox), py::arg("light") = "srgb",
             py::arg("weights") = StartingWeights(), py::arg("serpentine") = false,
             py::arg("matrix") = py::none(), py::arg("palette") = py::none(),
             py::arg("mix") = py::none(), py::arg("strength") = 1.0);
  module.def("explain", &Explain, kExplainDoc, py::arg("pixels"), py::arg("x"), py::arg("y"),
             py::arg("method") = "ordered", py::kw_only(),
             py::arg("levels") = StartingBox(tramelle::kRedLevelBox),
             py::arg("size") = StartingBox(tramelle::kMatrixSizeBox), py::arg("light") = "srgb",
             py::arg("weights") = StartingWeights(), py::arg("serpentine") = false,
             py::arg("matrix") = py::none(), py::arg("palette") = py::none(),
             py::arg("mix") = py::none(), py::arg("strength") = 1.0);
  module.def("matrix", &ThresholdMatrix,
             "The threshold matrix (uint8, rows x columns) that `method` dithers with at\n"
             "`size`, as tramelle-cli --export-matrix writes it after --press.",
             py::arg("method"), py::arg("size") = StartingBox(tramelle::kMatrixSizeBox));
  module.def("methods", &Methods,
             "The dithering methods, name to one-line description, in the command\n"
             "table's order.");
  module.def("score", &Score,
             "How close `result` comes to `source` as seen from afar: Score(psnr, ssim),\n"
             "as tramelle-cli --score prints it (PSNR in dB after a Gaussian blur in\n"
             "linear light; SSIM of the luma). Both arrays of one size.",
             py::arg("source"), py::arg("result"));
  module.def("load", &Load,
             "Reads a PNG, JPEG, BMP or PPM file into a uint8 H x W x 3 array, the\n"
             "picture tramelle-cli --picture dithers: turned by its EXIF orientation\n"
             "unless orient is False, transparency laid over white (for the alpha, read\n"
             "the file with Pillow: dither takes its RGBA arrays as tramelle-cli takes\n"
             "the PNG). tramelle-cli's limits and messages; a file that cannot be read\n"
             "raises OSError.",
             py::arg("path"), py::kw_only(), py::arg("orient") = true);
  module.def("save", &Save,
             "Writes `pixels` (H x W, H x W x 3 or H x W x 4) as .png, .ppm or .bmp, by\n"
             "the suffix of `path`; the file appears whole or not at all. An H x W x 4\n"
             "array's colours and alpha go into a PNG as they are. With the levels and\n"
             "light the pixels were dithered at, a PNG's palette is in the level grid's\n"
             "order, the file tramelle-cli saves of them (docs/png-files.md). A file that\n"
             "cannot be written raises OSError.",
             py::arg("path"), py::arg("pixels"), py::kw_only(),
             py::arg("png_compression") = tramelle::kDefaultPngCompression,
             py::arg("levels") = py::none(), py::arg("light") = "srgb");
}
