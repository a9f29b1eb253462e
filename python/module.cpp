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
#include "app/palette_program.h"
#include "app/panel_state.h"
#include "app/picture_run.h"
#include "app/pixel_explanation.h"
#include "base/messages.h"
#include "base/utf.h"
#include "base/version.h"
#include "dither/score.h"
#include "dither/strength.h"
#include "keywords.h"
#include "matrix/level_grid.h"
#include "matrix/matrix_store.h"
#include "matrix/palette_choice.h"
#include "matrix/palette_sources.h"
#include "picture/picture_file.h"
#include "pixels.h"
#include "plan_cache.h"
#include "surface/resize.h"
#include "surface/tone.h"
#include "surface_pool.h"

namespace py = pybind11;

namespace tramelle::python {
namespace {

// What the keyword arguments of a rendering ask for.
struct RenderRequest {
  // Borrowed from the command table and not owned. ReadRequest and ThresholdMatrix both set it
  // before Render follows it without a null test, so new code that builds a request by hand has to
  // set it too.
  const CommandRow* command = nullptr;
  // Holds box texts, not numbers: boxes 0 to 2 are the red, green and blue level counts and box 3
  // is the matrix size. The settings pass through the same text boxes as the command line's.
  ActionRecord::Settings settings;
  // At most one of the path and the text is set, and either one only for the method "custom".
  // Prepare tests the path first.
  std::optional<std::filesystem::path> matrix_path;
  std::optional<std::string> matrix_text;
  PaletteChoice palette;
  std::optional<PaletteMix> mix;
  double strength = kFullStrength;
  Tone tone;
  std::optional<ResizeRequest> resize;
};

// The keyword arguments every rendering takes, as the call gave them.
struct Keywords {
  // TRAMELLE_RENDER_KEYWORDS fills this struct by position, so the order of the members here has
  // to match the order in that macro. Most members are py::object, so two swapped ones would still
  // compile and quietly exchange their meanings.
  py::object levels, size;
  std::string light, weights;
  py::object serpentine, matrix, palette, palette_from, mix, strength, resize, fit, background,
      brightness, contrast, gamma, saturation;
};

// Raises OSError with `status`'s message: a file that cannot be read or written.
[[noreturn]] void RaiseFileError(const Status& status) {
  // error_already_set picks up the error that PyErr_SetString has just stored in the interpreter.
  // The call therefore comes first, and both need the GIL: callers raise only after their release
  // block has ended.
  PyErr_SetString(PyExc_OSError, status.english().c_str());
  throw py::error_already_set();
}

// The same as the text a box holds.
std::u16string WholeNumberText(const py::handle& value, const char* name) {
  // Only the type is judged here, not the range: 1000 passes as the text "1000". CountsOf makes
  // its own range test on such a text.
  return FromUtf8(WholeNumberDigits(value, name));
}

// The kind test matters because the command table also has rows that are not methods. Such a name
// is found but refused like an unknown one. The reference points at the table's own row, so
// callers may keep its address.
const CommandRow& MethodRow(const std::string& method) {
  const CommandRow* row = FindCommandByName(method);
  if (row == nullptr || row->kind != CommandKind::kMethod) {
    throw py::value_error("unknown method " + Quoted(method) +
                          ": tramelle.methods() lists the methods");
  }
  return *row;
}

// Fills boxes 0 to 2 and leaves the size box alone. The number 4 gives "4" in all three boxes,
// while (2, 4, 8) gives one text per channel in the order red, green, blue. Only a tuple or a list
// counts as three values; anything else is read as one whole number.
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

// Only Python's own True and False pass. The integers 0 and 1 and numpy.bool_ raise TypeError,
// because none of them is an instance of Python's bool.
bool SwitchValue(const py::handle& value, const char* name) {
  if (!py::isinstance<py::bool_>(value)) {
    throw py::type_error(std::string(name) + " needs True or False, not " + TypeName(value));
  }
  return value.cast<bool>();
}

// A 2-D array of integers as matrix text: one row a line.
std::string MatrixText(const py::handle& matrix) {
  const py::array values = NumpyAsArray()(matrix);
  // The dtype kind is 'i' for signed and 'u' for unsigned integers of any width. Booleans ('b')
  // and floats ('f') are refused here, before any text is made, so 1.5 is never cut to 1.
  const char kind = values.dtype().kind();
  if (kind != 'i' && kind != 'u') {
    throw py::type_error("matrix needs integers (a 2-D int array or nested lists), not " +
                         values.dtype().attr("name").cast<std::string>());
  }
  if (values.ndim() != 2) {
    throw py::value_error("matrix needs 2 dimensions (rows, columns), not " +
                          std::to_string(values.ndim()));
  }
  // tolist turns the numpy scalars into plain Python ints, whose str is the bare decimal text
  // whatever the dtype's width. The array [[0, 2], [3, 1]] becomes "0 2 " and "3 1 ", each ended
  // by a newline.
  const py::list rows = values.attr("tolist")();
  std::string text;
  for (const py::handle row : rows) {
    for (const py::handle value : row) text += std::string(py::str(value)) + ' ';
    text += '\n';
  }
  return text;
}

// Turns every Python object of the call into a C++ value while the GIL is held. Prepare and the
// press can then work from the request with the GIL released. The order of the steps decides which
// error a call with several wrong keywords raises, and all of them come before the pixels are
// read.
RenderRequest ReadRequest(const std::string& method, const Keywords& keywords) {
  RenderRequest request;
  request.command = &MethodRow(method);
  SetLevels(keywords.levels, request.settings);
  request.settings.boxes[3] = WholeNumberText(keywords.size, "size");
  const std::string& light = keywords.light;
  if (light != "linear" && light != "srgb") {
    throw py::value_error("light needs linear or srgb, not " + Quoted(light));
  }
  request.settings.linear_light = light == "linear";
  const std::string& weights = keywords.weights;
  if (weights != "equal" && weights != "green") {
    throw py::value_error("weights needs equal or green, not " + Quoted(weights));
  }
  request.settings.green_emphasis = weights == "green";
  request.settings.serpentine = SwitchValue(keywords.serpentine, "serpentine");
  request.strength = ReadStrength(keywords.strength);
  request.tone =
      ReadTone(keywords.brightness, keywords.contrast, keywords.gamma, keywords.saturation);
  request.resize = ReadResize(keywords.resize, keywords.fit, keywords.background);
  request.mix = ReadMix(keywords.mix);
  request.palette = ReadPaletteChoice(keywords.palette, keywords.palette_from);
  const py::object& matrix = keywords.matrix;
  // Without a matrix both optionals stay empty, for "custom" as well, and Prepare then loads
  // nothing.
  if (matrix.is_none()) return request;
  if (request.command->id != kCustomMatrixCommand) {
    throw py::value_error("matrix is for the method \"custom\", not " + Quoted(method));
  }
  // Strings and path objects are sorted out before the array branch, so a str always names a file
  // and is never taken as the matrix text itself.
  if (py::isinstance<py::str>(matrix) || py::hasattr(matrix, "__fspath__")) {
    request.matrix_path = matrix.cast<std::filesystem::path>();
  } else {
    request.matrix_text = MatrixText(matrix);
  }
  return request;
}

// What tramelle-cli does between reading the picture and pressing, in its
// order: the tone as the picture is read, --resize, the panel's settings and
// --strength, --palette or --palette-from (chosen for the resized picture),
// --mix, --matrix.
Status Prepare(PictureRun& run, const RenderRequest& request) {
  // Both callers run this with the GIL released, so nothing in here may touch a Python object or
  // raise a Python error. Refusals go back as a Status, which the callers raise once they hold the
  // GIL again.
  Program& program = run.program();
  if (request.resize) {
    StatusOr<Surface> resized = Resize(program.SourceSurface, *request.resize);
    if (!resized.ok()) return Status::Error("--resize: " + resized.status().english());
    program.ReplacePicture(*std::move(resized));
  }
  run.Apply(request.settings);
  program.Strength = request.strength;
  // ChoosePalette reads SourceSurface, so it has to come after the resize above has replaced the
  // picture. With palette_from=16 it picks 16 colours from the resized pixels. Otherwise the
  // palette is passed on as it is, and an empty optional leaves the level boxes in charge.
  if (request.palette.from > 0) {
    StatusOr<Palette> chosen = ChoosePalette(program.SourceSurface, request.palette.from);
    if (!chosen.ok()) return chosen.status();
    SetPalette(program, std::move(chosen).value());
  } else {
    SetPalette(program, request.palette.palette);
  }
  if (request.mix) SetMix(program, *request.mix);
  // The shared plans are looked up by palette and mix together, so this step has to follow both
  // settings. Fetched earlier, the plans could belong to a different mix than the one the press
  // uses. Without a palette there is nothing to look up.
  if (program.ChosenPalette) program.Plans = SharedPlans(*program.ChosenPalette, program.Mix);
  if (request.matrix_path) return LoadCustomMatrix(program, request.matrix_path->string());
  // The prefix tells the caller which keyword was at fault, since text made from an array has no
  // file name to report. A matrix file's status is returned above unchanged.
  if (request.matrix_text) {
    const Status status = run.UseMatrixText(*request.matrix_text);
    if (!status.ok()) return Status::Error("matrix: " + status.english());
  }
  return Status::Ok();
}

// Renders `pixels` as `request` says, without the GIL; a refusal raises
// ValueError with the command's message.
std::unique_ptr<PictureRun> Render(PixelArray& pixels, const RenderRequest& request) {
  // Moves the picture out of `pixels` into the run. Afterwards the caller may still use `channels`
  // and `alpha`, but has to read the picture and its size from the run's program.
  std::unique_ptr<PictureRun> run;
  // Declared outside the block so that it outlives the release: the block only records a refusal,
  // and the throw comes after the GIL is held again.
  Status status = Status::Ok();
  {
    py::gil_scoped_release unlocked;
    // The tone is applied to the pixels before the run exists, so the resize and the palette
    // choice in Prepare both see the toned picture.
    ApplyTone(request.tone, pixels.picture);
    // Width and height are read now because the constructor call below moves the picture away. The
    // canvas gets the size from before any resize.
    const int width = pixels.picture.width();
    const int height = pixels.picture.height();
    Surface canvas = TakeSurface(width, height);
    // A command that writes every pixel can take a canvas with whatever it already holds, which
    // kYes declares. For the others the constructor is called without that promise, since old
    // contents could show through wherever they do not write.
    if (request.command->writes_every_pixel) {
      run = std::make_unique<PictureRun>(std::move(pixels.picture), std::move(canvas),
                                         Program::CanvasAsGiven::kYes);
    } else {
      run = std::make_unique<PictureRun>(std::move(pixels.picture), std::move(canvas));
    }
    status = Prepare(*run, request);
    // The press happens only when every setting was accepted; otherwise the status from Prepare is
    // the one raised.
    if (status.ok()) status = run->Press(request.command->id);
  }
  if (!status.ok()) throw py::value_error(status.english());
  return run;
}

// Ends a run without the GIL, so that other threads go on, keeping its
// surfaces for the next call.
void Discard(std::unique_ptr<PictureRun>& run) {
  // The result has to be copied out before this is called: the surfaces are moved away and the run
  // is destroyed, so references into its program, such as `canvas` in Dither, dangle afterwards.
  // The surfaces are handed over before the reset, which would free them. A run that skips this
  // call simply frees its surfaces.
  py::gil_scoped_release unlocked;
  KeepSurface(std::move(run->program().SourceSurface));
  KeepSurface(std::move(run->program().CanvasSurface));
  run.reset();
}

// The keyword parameters of dither and explain after `method`, in order.
#define TRAMELLE_RENDER_PARAMETERS                                                            \
  const py::object &levels, const py::object &size, const std::string &light,                 \
      const std::string &weights, const py::object &serpentine, const py::object &matrix,     \
      const py::object &palette, const py::object &palette_from, const py::object &mix,       \
      const py::object &strength, const py::object &resize, const py::object &fit,            \
      const py::object &background, const py::object &brightness, const py::object &contrast, \
      const py::object &gamma, const py::object &saturation
// The names resolve to the parameters of the function that expands the macro, so it works only
// where TRAMELLE_RENDER_PARAMETERS is in the signature. A new keyword has to be added to both
// macros, to Keywords, to ReadRequest and to define_rendering, in the same place in each ordered
// list.
#define TRAMELLE_RENDER_KEYWORDS                                                            \
  Keywords {                                                                                \
    levels, size, light, weights, serpentine, matrix, palette, palette_from, mix, strength, \
        resize, fit, background, brightness, contrast, gamma, saturation                    \
  }

// A grey array dithered by the method's grey press straight into the new
// array, without colour words: nothing where the request or the array does
// not allow it (a palette, a resize, a tone, level counts that differ, an
// array the core cannot read in place), and then Render judges it. A
// refusal raises ValueError as Render does.
std::optional<py::array_t<std::uint8_t>> DitherGreyArray(const py::object& pixels,
                                                         const RenderRequest& request) {
  // These tests also protect the run below, which has no picture: resize and palette_from are the
  // two settings for which Prepare reads SourceSurface, and both are turned away here. Mix,
  // strength and matrix do not rule the grey path out.
  if (request.command->grey_press == nullptr || request.resize || request.palette.palette ||
      request.palette.from > 0 || !(request.tone == Tone{})) {
    return std::nullopt;
  }
  const std::optional<GreyArray> grey = GreyArrayOf(pixels);
  if (!grey) return std::nullopt;
  const GreyPlane source = grey->plane;
  // The array is made while the GIL is held, because creating a Python object needs it. The press
  // then writes through the plain plane and touches no Python object. The shape is rows first,
  // hence height before width.
  py::array_t<std::uint8_t> result = NewPixelArray({source.height(), source.width()});
  const MutableGreyPlane canvas(result.mutable_data(), source.width(), source.width(),
                                source.height());
  // Has three outcomes: an error is a refusal and is raised, false means the press does not handle
  // this request, and true means `result` is filled.
  StatusOr<bool> pressed = false;
  {
    // The run lives inside this block, so it is also destroyed without the GIL.
    py::gil_scoped_release unlocked;
    PictureRun run(PictureRun::NoPicture::kForGreyPresses);
    const Status prepared = Prepare(run, request);
    pressed = prepared.ok() ? run.PressGrey(request.command->id, source, canvas)
                            : StatusOr<bool>(prepared);
  }
  if (!pressed.ok()) throw py::value_error(pressed.status().english());
  // The unfinished array is dropped, and Dither goes on to the full rendering, which prepares the
  // same request again from the start.
  if (!*pressed) return std::nullopt;
  return result;
}

py::array_t<std::uint8_t> Dither(const py::object& pixels, const std::string& method,
                                 TRAMELLE_RENDER_PARAMETERS) {
  // The keywords are judged before the array, so a call with both a wrong keyword and a wrong
  // dtype reports the keyword. The grey path is tried next, and only when it declines are the
  // pixels read into a PixelArray for Render.
  const RenderRequest request = ReadRequest(method, TRAMELLE_RENDER_KEYWORDS);
  if (std::optional<py::array_t<std::uint8_t>> grey = DitherGreyArray(pixels, request)) {
    return *std::move(grey);
  }
  PixelArray source = ReadPixelArray(pixels, "pixels");
  std::unique_ptr<PictureRun> run = Render(source, request);
  const Surface& canvas = run->program().CanvasSurface;
  // A grey array has to give a grey array back, so a canvas with colours cannot be returned in
  // this shape. The text passed along is the message for that case.
  if (source.channels == 1) {
    py::array_t<std::uint8_t> result = WriteGreyPixelArray(
        canvas,
        "the result of this grey picture has colours (a palette's, or levels or thresholds "
        "that differ between the channels): pass it as H x W x 3 to keep them");
    Discard(run);
    return result;
  }
  // A resized picture has no alpha, as tramelle-cli's --resize leaves none.
  const bool alpha_kept = source.channels == 4 && !request.resize;
  // Channels are 3 or 4 here, as grey has already returned. RGB gives 3 channels, RGBA without a
  // resize gives 4 with the source's alpha, and RGBA with a resize gives 3, because the old alpha
  // no longer fits the new size.
  py::array_t<std::uint8_t> result = alpha_kept || source.channels != 4
                                         ? WritePixelArray(canvas, source.channels, source.alpha)
                                         : WritePixelArray(canvas, 3, {});
  Discard(run);
  return result;
}

// Refuses negative values and limits the number to the largest picture edge, so it fits an int.
// Whether the pixel lies on this particular picture is left to CheckOnPicture.
int Coordinate(const py::handle& value, const char* name) {
  return WholeNumberUpTo(value, name, kMaxPictureEdge, "a pixel column or row from 0");
}

// Tests only the upper edges, relying on Coordinate to have refused negatives. In a picture 640
// wide, x = 639 is the last column and 640 is refused.
void CheckOnPicture(int x, int y, int width, int height) {
  if (x >= width || y >= height) {
    throw py::value_error("pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                          ") lies outside the " + std::to_string(width) + "x" +
                          std::to_string(height) + " picture");
  }
}

py::tuple ColourTuple(ColourWord c) { return py::make_tuple(RedOf(c), GreenOf(c), BlueOf(c)); }

// The argument is evaluated even when `present` is false, so callers with an empty optional pass
// an array of zeros instead of reading through it. Those zeros never reach Python; the field is
// None.
template <typename T>
py::object TupleOr(bool present, const std::array<T, 3>& values) {
  return present ? py::object(py::make_tuple(values[0], values[1], values[2]))
                 : py::object(py::none());
}

py::dict Explain(const py::object& pixels, const py::object& x_value, const py::object& y_value,
                 const std::string& method, TRAMELLE_RENDER_PARAMETERS) {
  const int x = Coordinate(x_value, "x");
  const int y = Coordinate(y_value, "y");
  const RenderRequest request = ReadRequest(method, TRAMELLE_RENDER_KEYWORDS);
  PixelArray source = ReadPixelArray(pixels, "pixels");
  // Without a resize the size is already known, so a pixel outside is refused before a whole
  // rendering is spent on it. With a resize the coordinates refer to the new picture, whose size
  // is known only after Render.
  if (!request.resize) CheckOnPicture(x, y, source.picture.width(), source.picture.height());
  const std::unique_ptr<PictureRun> run = Render(source, request);
  Program& program = run->program();
  // Uses the program's surface because Render has moved the picture out of `source`. The
  // explanation on the next line is dereferenced without a test, so this check has to stay ahead
  // of it.
  CheckOnPicture(x, y, program.SourceSurface.width(), program.SourceSurface.height());
  const CanvasExplanation explained = *ExplainCanvasPixel(program, x, y);
  const PixelExplanation& pixel = explained.pixel;
  // Decides together whether `threshold`, `levels` and `position` have values. Error diffusion
  // fills its own fields from `step` below, and a palette fills its own from `decision`.
  const bool threshold = pixel.threshold.has_value();
  py::dict bounds;
  const char* const kChannels[] = {"red", "green", "blue"};
  // The dict has its three channel keys in every case. When no threshold decided, each holds None,
  // so callers can index `levels` by channel without testing it first.
  for (int i = 0; i < 3; ++i) {
    bounds[kChannels[i]] =
        threshold ? py::object(py::make_tuple(pixel.bounds[i].lower, pixel.bounds[i].upper))
                  : py::object(py::none());
  }
  py::dict result;
  result["x"] = x;
  result["y"] = y;
  result["source"] = ColourTuple(pixel.source);
  result["result"] = ColourTuple(pixel.canvas);
  result["method"] = std::string(pixel.method);
  result["threshold"] = threshold ? py::object(py::int_(*pixel.threshold)) : py::object(py::none());
  result["levels"] = bounds;
  result["position"] = TupleOr(threshold, pixel.position);
  const std::optional<DiffusionStep>& step = pixel.diffusion;
  result["scale"] = step ? py::object(py::int_(step->top)) : py::object(py::none());
  result["inflow"] = TupleOr(step.has_value(), step ? step->inflow : std::array<int, 3>{});
  result["wanted"] = TupleOr(step.has_value(), step ? step->wanted : std::array<int, 3>{});
  py::object around = py::none();
  // Three (lower, upper) pairs in the order red, green, blue, or one None for the whole field when
  // no diffusion step took place.
  if (step) {
    around = py::make_tuple(py::make_tuple(step->around[0].lower, step->around[0].upper),
                            py::make_tuple(step->around[1].lower, step->around[1].upper),
                            py::make_tuple(step->around[2].lower, step->around[2].upper));
  }
  result["around"] = around;
  result["error"] = TupleOr(step.has_value(), step ? step->error : std::array<int, 3>{});
  const std::optional<PaletteDecision>& decision = explained.palette;
  result["entry"] = decision ? py::object(py::int_(decision->entry)) : py::object(py::none());
  result["colour"] = decision ? py::object(ColourTuple(decision->colour)) : py::object(py::none());
  py::object plan = py::none();
  // An empty plan also becomes None rather than an empty list: the entry and its colour can be
  // present while no plan exists.
  if (decision && !decision->plan.empty()) {
    py::list runs;
    for (const PaletteDecision::PlanRun& run_of : decision->plan)
      runs.append(py::make_tuple(ColourTuple(run_of.colour), run_of.slot_count));
    plan = runs;
  }
  result["plan"] = plan;
  result["text"] = explained.line;
  return result;
}

// Gets the matrix by really pressing the method, on a picture of one pixel, and then reading what
// the press left in the program. The array therefore comes from the same code that dithers, and a
// size the method refuses raises the same ValueError.
py::array_t<std::uint8_t> ThresholdMatrix(const std::string& method, const py::object& size) {
  const CommandRow& row = MethodRow(method);
  // Methods that leave no matrix in the program are turned away, and so is "custom", whose matrix
  // would have to come from the caller.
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
  // Takes its shape from the program after the press, not from `size`. Rows come first, so a
  // matrix 8 wide and 4 high gives the shape (4, 8).
  py::array_t<std::uint8_t> result({program.MatrixHeight, program.MatrixWidth});
  // Unchecked access tests no index, so the loops have to stay within the shape given just above.
  // Note the order: cells takes the row first, CellIndex the column.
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
    // The same kind test as in MethodRow, so rows that are not methods are neither listed nor
    // accepted. A Python dict keeps insertion order, which keeps the table's order.
    if (row.kind == CommandKind::kMethod)
      methods[py::str(std::string(row.cli_name))] = std::string(row.description);
  }
  return methods;
}

py::dict Palettes() {
  py::dict palettes;
  for (const BuiltInPaletteInfo& info : BuiltInPalettes()) {
    // Dereferenced without a test, which relies on each listed name having its palette: a new
    // entry in the list needs colours behind it.
    const Palette palette = *BuiltInPalette(info.name);
    py::list colours;
    for (const PaletteEntry& entry : palette.entries()) colours.append(ColourTuple(entry.written));
    palettes[py::str(std::string(info.name))] = colours;
  }
  return palettes;
}

py::object Score(const py::object& source, const py::object& result) {
  PixelArray before = ReadPixelArray(source, "source");
  PixelArray after = ReadPixelArray(result, "result");
  // Only the sizes have to agree, since the pictures are compared pixel for pixel. The channel
  // counts may differ: a grey H x W result can be scored against an H x W x 3 source.
  if (!before.picture.SameSize(after.picture)) {
    throw py::value_error("source is " + std::to_string(before.picture.width()) + "x" +
                          std::to_string(before.picture.height()) + " but result is " +
                          std::to_string(after.picture.width()) + "x" +
                          std::to_string(after.picture.height()));
  }
  // The qualification is needed because the function's own name, Score, hides the type inside this
  // namespace.
  tramelle::Score score;
  {
    py::gil_scoped_release unlocked;
    score = ScoreCanvas(before.picture, after.picture);
  }
  // The Python class is looked up in the package at each call, not when this extension loads, so
  // loading the extension does not depend on the package having defined it yet.
  return py::module_::import("tramelle").attr("Score")(score.psnr, score.ssim);
}

py::array_t<std::uint8_t> Load(const std::filesystem::path& path, bool orient) {
  Surface picture;
  // Carries values both ways: `orient` goes in, and the loader puts the name of a colour profile
  // into `colour_profile`, which stays empty when there is none to report.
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
  // The array has three channels for each file, grey ones included, so dithering it takes the
  // colour path and not the grey one.
  return WritePixelArray(picture, 3, {});
}

// The level counts `levels` names, as dither takes them.
ChannelCounts CountsOf(const py::handle& levels) {
  // Goes through SetLevels so that save accepts the same forms as dither, one count or three, with
  // the same type errors.
  ActionRecord::Settings settings;
  SetLevels(levels, settings);
  std::array<int, 3> counts{};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string text = ToUtf8(settings.boxes[i]);
    // The length test keeps std::stoi from overflowing on a huge number. The longest valid count,
    // 256, has three digits, so "1000" becomes 0, which the range test below refuses. The message
    // still quotes the text as given.
    counts[i] = text.size() <= 3 ? std::stoi(text) : 0;
    if (!IsValidLevelCount(counts[i]))
      throw py::value_error("levels needs counts from 2 to 256, not " + text);
  }
  return {counts[0], counts[1], counts[2]};
}

void Save(const std::filesystem::path& path, const py::object& pixels,
          const py::object& png_compression, const py::object& palette, const py::object& levels,
          const std::string& light) {
  const int compression =
      WholeNumberUpTo(png_compression, "png_compression", 9, "a number from 0 to 9");
  // None stands in for palette_from, which save does not offer, so the choice can carry only a
  // palette given whole.
  const PaletteChoice chosen = ReadPaletteChoice(palette, py::none());
  std::vector<ColourWord> written;
  if (chosen.palette) {
    for (const PaletteEntry& entry : chosen.palette->entries()) written.push_back(entry.written);
  }
  // Unlike the other readers of pixels here, this one keeps an RGBA array's colours as they are
  // instead of laying them over white; the alpha goes to the file separately through the options.
  PixelArray picture = ReadPixelArray(pixels, "pixels", Alpha::kKeepColours);
  if (light != "linear" && light != "srgb") {
    throw py::value_error("light needs linear or srgb, not " + Quoted(light));
  }
  // Without levels the grid is empty and `light` has no effect, though a wrong value for it has
  // already been refused above.
  const std::vector<ColourWord> grid =
      levels.is_none()
          ? std::vector<ColourWord>{}
          : LevelGridColours(CountsOf(levels), light == "linear" ? Light::kLinear : Light::kSrgb);
  SaveOptions options{.png_compression = compression, .palette = written, .level_grid = grid};
  // Set only for four-channel input; otherwise the option keeps its default.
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

// Returns one of the two words that ReadRequest accepts for `weights`; the spellings in both
// places have to stay the same.
std::string StartingWeights() { return PanelState().IsGreenEmphasisOn() ? "green" : "equal"; }

constexpr char kDitherDoc[] = R"(Dithers a picture by one of the command table's methods.

pixels: a uint8 array (or anything numpy.asarray takes, such as a Pillow
    image) of shape H x W (grey), H x W x 3 (RGB) or H x W x 4 (RGBA; the
    colours are laid over white, as the picture reader does, and the alpha
    is kept). Any other dtype raises TypeError: nothing is cast.
method: a name from tramelle.methods(), as tramelle-cli --press takes it.

Settings left out are as tramelle-cli starts. Each is the option of the
same name (palette_from is --palette-from):
levels: the level count of every channel, 2..256, or three (red, green,
    blue).
size: the matrix size (the methods that take one).
light: "srgb" (decide on the stored values) or "linear".
weights: "green" or "equal", the grey weights of "mono".
serpentine: error diffusion works every other row from the right.
matrix: for method "custom": a 2-D array of integers (ranks 0..N-1 each
    once, or thresholds 0..255) or the path of a matrix text file.

The palette, instead of the level boxes (tramelle.palettes() lists the
built-in ones):
palette: a built-in name ("pico8"), a list of colours ("#000 #fff red"),
    the path of a palette file (.gpl .hex .pal .act) or of a picture (its
    distinct colours), as a str or an os.PathLike; or the colours
    themselves, a sequence of (r, g, b) or an N x 3 integer array.
palette_from: a palette of this many colours (2..256) chosen for the
    picture (after resize and the tone).
mix: how the threshold methods mix the palette's colours: "knoll" (the
    default), "yliluoma" or "nearest".
strength: 0..1, how far the dither moves a value off its nearest level or
    colour: 1 dithers fully, 0 gives the plain nearest mapping.

Before dithering, in this order:
brightness (-1..1), contrast (-1..1), gamma (0.1..10) and saturation
    (0..4): the tone, as the picture is read; the neutral values leave it.
resize: (width, height), either None to keep the aspect ratio: the picture
    resampled in linear light into that box, as fit says: "contain" (the
    whole picture, padded with background), "cover" (the box filled, the
    rest cut evenly) or "stretch". background: a colour name, "#rrggbb" or
    (r, g, b). A resized picture loses its alpha.

Returns a new uint8 array of the shape of `pixels` (of the resized
picture, with resize), equal byte for byte to what tramelle-cli saves for
the same picture and options. Settings refused raise ValueError with
tramelle-cli's message. The GIL is released while it works.)";

constexpr char kExplainDoc[] = R"(Why pixel (x, y) of the dithered picture is what it is.

Takes the picture and the settings of tramelle.dither ((x, y) on the
resized picture, with resize). Returns a dict of the fields of the line
tramelle-cli --explain X,Y prints, None where they do not apply:
x, y; source and result: the pixel's colours (r, g, b); method.
threshold: 0..255, where a threshold decided.
levels: per channel ("red", "green", "blue") the lower and upper level it
    was decided between; position: (r, g, b), where each channel's value
    lay between them as the threshold was compared (-1 below the lower).
scale, inflow, wanted, around, error: for error diffusion to the level
    boxes: the scale it works on (255, or 4095 in linear light), the
    errors that flowed in, the value they made, the two levels around it
    per channel and the error passed on.
entry, colour: with a palette, the entry the pixel took and its colour;
plan: for a threshold method, the plan of the source colour in slot
    order, as [((r, g, b), slots), ...].
text: the line itself.)";

constexpr char kPalettesDoc[] = R"(The built-in palettes, name to colours [(r, g, b), ...] in the
palette's order, as tramelle-cli --list-palettes lists them. Each name, and
each list of colours, may be given as dither's palette.)";

}  // namespace
}  // namespace tramelle::python

// The name has to match the file name of the built extension, because Python looks for an init
// function made from it. The body runs once, at import, and the defaults below are computed then,
// not at each call.
PYBIND11_MODULE(_tramelle, module) {
  using namespace tramelle::python;
  module.doc() = "Tramelle's dithering methods over numpy arrays.";
  module.attr("__version__") = std::string(tramelle::kVersion);
  // Gives dither and explain one shared list of keywords and defaults. pybind11 pairs each py::arg
  // with a C++ parameter by position, so the list has to follow TRAMELLE_RENDER_PARAMETERS
  // exactly. `leading` holds the arguments that stand before `method`.
  const auto define_rendering = [&module](const char* name, auto function, const char* doc,
                                          auto... leading) {
    // The tone defaults come from a default Tone, the same value DitherGreyArray compares with, so
    // a call that leaves the tone out can still take the grey path.
    const tramelle::Tone neutral;
    module.def(name, function, doc, leading..., py::arg("method") = "ordered", py::kw_only(),
               py::arg("levels") = StartingBox(tramelle::kRedLevelBox),
               py::arg("size") = StartingBox(tramelle::kMatrixSizeBox), py::arg("light") = "srgb",
               py::arg("weights") = StartingWeights(), py::arg("serpentine") = false,
               py::arg("matrix") = py::none(), py::arg("palette") = py::none(),
               py::arg("palette_from") = py::none(), py::arg("mix") = py::none(),
               py::arg("strength") = tramelle::kFullStrength, py::arg("resize") = py::none(),
               py::arg("fit") = std::string(tramelle::kFitNames.front().name),
               py::arg("background") = tramelle::HexText(tramelle::ResizeRequest{}.background),
               py::arg("brightness") = neutral.brightness, py::arg("contrast") = neutral.contrast,
               py::arg("gamma") = neutral.gamma, py::arg("saturation") = neutral.saturation);
  };
  define_rendering("dither", &Dither, kDitherDoc, py::arg("pixels"));
  // x and y come before `method`, as in Explain's parameter list, so they can be given by
  // position: explain(pixels, 3, 5, "ordered").
  define_rendering("explain", &Explain, kExplainDoc, py::arg("pixels"), py::arg("x"), py::arg("y"));
  module.def("palettes", &Palettes, kPalettesDoc);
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
             "Reads a PNG, JPEG, BMP, PPM, GIF (its first frame) or WebP file into a\n"
             "uint8 H x W x 3 array, the picture tramelle-cli --picture dithers: turned\n"
             "by its EXIF orientation unless orient is False, transparency laid over\n"
             "white (for the alpha, read the file with Pillow: dither takes its RGBA\n"
             "arrays as tramelle-cli takes the PNG). tramelle-cli's limits and messages;\n"
             "a file that cannot be read raises OSError.",
             py::arg("path"), py::kw_only(), py::arg("orient") = true);
  module.def("save", &Save,
             "Writes `pixels` (H x W, H x W x 3 or H x W x 4) as .png, .ppm, .bmp, .gif\n"
             "or .webp (lossless), by the suffix of `path`; the file appears whole or not\n"
             "at all. An H x W x 4 array's colours and alpha go into a PNG as they are.\n"
             "With `palette` (any form dither takes), a PNG of only its colours holds\n"
             "exactly that palette in its order, index k for entry k, as tramelle-cli\n"
             "saves a canvas dithered to it. Without one, with the levels and light the\n"
             "pixels were dithered at, a PNG's palette is in the level grid's order, the\n"
             "file tramelle-cli saves of them (docs/png-files.md). A file that cannot be\n"
             "written raises OSError.",
             py::arg("path"), py::arg("pixels"), py::kw_only(),
             py::arg("png_compression") = tramelle::kDefaultPngCompression,
             py::arg("palette") = py::none(), py::arg("levels") = py::none(),
             py::arg("light") = "srgb");
}
