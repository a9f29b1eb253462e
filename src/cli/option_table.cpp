/*
 * Turns command-line options into work. One constexpr table gives each option a row with its parse
 * function, its streaming role and its help and completion texts. FindOption finds the row for a
 * name; the row's parse function then judges the value and appends a step to the CommandLine, or
 * sets a run option, an outcome or a picture name there, and reports a bad value as an error
 * Status. File names are stored, not opened. StreamRoleOf goes the other way, from a finished step
 * back to the row that makes it. Two compile-time checks keep the table fit for both lookups.
 */
#include "cli/option_table.h"

#include <array>
#include <charconv>
#include <string>

#include "app/band_commands.h"
#include "app/command_table.h"
#include "app/control_ids.h"
#include "app/palette_program.h"
#include "app/palette_spec.h"
#include "base/messages.h"
#include "base/utf.h"
#include "cli/matrix_file.h"
#include "cli/size_options.h"
#include "matrix/palette_choice.h"
#include "picture/picture_file.h"

namespace tramelle::cli {
namespace {

using Outcome = CommandLine::Outcome;

// A whole argument of decimal digits in [low, high]; anything else gives 0.
int WholeNumberIn(std::string_view text, int low, int high) {
  // Because 0 is the failure result, callers pass a low of at least 1. Leading zeros are accepted,
  // so "08" gives 8.
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // std::from_chars takes a minus sign, hence the test of the first character, which must follow
  // the empty test. It refuses a plus sign and leading blanks itself, reports a number too large
  // for int through ec, and stops at the first character that is no digit: for "12x" ptr stands at
  // the x, not at the end.
  if (text.empty() || text.front() == '-' || ec != std::errc() || ptr != end) return 0;
  return value >= low && value <= high ? value : 0;
}

// A whole number 0..2^30 of decimal digits, or -1. WholeNumberIn gives 0
// for anything else, so 0 itself is told apart first.
int CoordinateOf(std::string_view text) {
  // Only the single character "0" means zero; "00" goes on to WholeNumberIn, falls below its low
  // bound of 1 and ends as -1.
  if (text == "0") return 0;
  const int value = WholeNumberIn(text, 1, 1 << 30);
  return value == 0 ? -1 : value;
}

// Builds the one shape of message for a bad value, such as: --preset needs a number from 0 to 4,
// not, followed by the quoted value. The text in `needs` must therefore read on after the word
// "needs". The row's long name is used even if the user typed a short one.
Status Refuse(const OptionRow& row, std::string_view needs, std::string_view value) {
  return Status::Error(std::string(row.name) + " needs " + std::string(needs) + ", not " +
                       Quoted(value));
}

// The text is converted from UTF-8 but not judged, so a box can be given text that is no number.
void AddBoxText(int box_id, std::string_view utf8, CommandLine& line) {
  line.steps.push_back(BoxTextStep{.box_id = box_id, .text = FromUtf8(utf8)});
}

// The box id is a template parameter so that each box option gets its own function with the
// signature the table's rows hold; the id could not be passed through that signature.
template <int kBox>
Status AddBoxStep(const OptionRow&, std::string_view value, CommandLine& line) {
  AddBoxText(kBox, value, line);
  return Status::Ok();
}

Status AddLevelSteps(const OptionRow& row, std::string_view value, CommandLine& line) {
  // The number of commas decides the form: none means one count for all channels, exactly two mean
  // three separate texts. Either way three steps are appended, in the order red, green, blue, and
  // a refusal appends none.
  const std::size_t first = value.find(',');
  // One count for all three channels.
  if (first == value.npos) {
    // A lone count is checked here, unlike the three-text form, whose parts go to the boxes as
    // they are. The number itself is not kept: the original text is what each box receives, so "8"
    // becomes three steps with the text "8".
    if (WholeNumberIn(value, 2, 256) == 0) {
      return Refuse(
          row, "a level count from 2 to 256, or three texts R,G,B separated by two commas", value);
    }
    for (int box : {kRedLevelBox, kGreenLevelBox, kBlueLevelBox}) AddBoxText(box, value, line);
    return Status::Ok();
  }
  const std::size_t second = value.find(',', first + 1);
  // The second search starts just after the second comma, so a third comma is refused too. For
  // "2,16,4" the commas stand at 1 and 4, and the parts are "2", "16" (two characters from
  // position 2) and "4". Empty parts pass, so ",," gives three empty texts.
  if (second == value.npos || value.find(',', second + 1) != value.npos)
    return Refuse(row, "three texts R,G,B separated by two commas", value);
  AddBoxText(kRedLevelBox, value.substr(0, first), line);
  AddBoxText(kGreenLevelBox, value.substr(first + 1, second - first - 1), line);
  AddBoxText(kBlueLevelBox, value.substr(second + 1), line);
  return Status::Ok();
}

// A step whose value is a file name: `path` is its first field.
template <typename FileStep>
Status AddFileStep(const OptionRow& row, std::string_view value, CommandLine& line) {
  // Only an empty name is refused. Neither the suffix nor the file's existence is looked at, and
  // "-" passes like any other name.
  if (value.empty()) return Status::Error(std::string(row.name) + " needs a file name");
  line.steps.push_back(FileStep{std::string(value)});
  return Status::Ok();
}

Status AddExportStep(const OptionRow& row, std::string_view value, CommandLine& line) {
  // The suffix is judged while the option is parsed, so a name with no usable format never becomes
  // a step. Case does not matter: "m.PGM" passes. The format found is dropped, and the step keeps
  // only the name.
  if (!MatrixFileFormatOfName(value))
    return Refuse(row, "a file name ending in .csv, .pgm, .json or .xml", value);
  line.steps.push_back(ExportMatrixStep{std::string(value)});
  return Status::Ok();
}

// A step without a value.
template <typename PlainStep>
Status AddStep(const OptionRow&, std::string_view, CommandLine& line) {
  line.steps.push_back(PlainStep{});
  return Status::Ok();
}

Status AddPresetStep(const OptionRow& row, std::string_view value, CommandLine& line) {
  // Exactly one character is allowed, so "03" is refused. WholeNumberIn would not do here, because
  // 0 is a valid preset and also its failure result. The digit's distance from '0' is the preset:
  // '3' gives 3.
  if (value.size() != 1 || value[0] < '0' || value[0] > '4')
    return Refuse(row, "a number from 0 to 4", value);
  line.steps.push_back(PresetStep{value[0] - '0'});
  return Status::Ok();
}

Status AddWeightsStep(const OptionRow& row, std::string_view value, CommandLine& line) {
  if (value != "equal" && value != "green") return Refuse(row, "equal or green", value);
  // The step carries the id of a radio button, not the word, so the test above must let through
  // only these two words: anything but "equal" would end up as the green button.
  line.steps.push_back(WeightsStep{value == "equal" ? kEqualWeightRadio : kGreenEmphasisRadio});
  return Status::Ok();
}

Status AddPressStep(const OptionRow& row, std::string_view value, CommandLine& line) {
  // CommandIdOf takes both names and numbers and gives 0 for neither, so 0 cannot serve as the id
  // of a real command. The step stores the id, whichever form was typed.
  const int id = CommandIdOf(value);
  if (id == 0) return Refuse(row, "a command name or id that --help lists", value);
  line.steps.push_back(PressStep{id});
  return Status::Ok();
}

Status AddLightStep(const OptionRow& row, std::string_view value, CommandLine& line) {
  // Words are compared exactly, with case. The step holds a bool that is true for "linear", so
  // "srgb" is simply false and any third word has to be refused before this point is passed.
  if (value != "linear" && value != "srgb") return Refuse(row, "linear or srgb", value);
  line.steps.push_back(LightStep{value == "linear"});
  return Status::Ok();
}

Status AddSerpentineStep(const OptionRow& row, std::string_view value, CommandLine& line) {
  // As with --light, the value shrinks to a bool, true for "on"; "yes" or "1" is refused.
  if (value != "on" && value != "off") return Refuse(row, "on or off", value);
  line.steps.push_back(SerpentineStep{value == "on"});
  return Status::Ok();
}

Status AddExplainStep(const OptionRow& row, std::string_view value, CommandLine& line) {
  const std::size_t comma = value.find(',');
  // Without a comma both parts become -1, and the one test below covers that and every malformed
  // number. "12,0" gives x 12 and y 0. In "1,2,3" the second part is "2,3", where the digits stop
  // before the end, so it is refused. Whether the pixel lies inside the canvas is not known here.
  const int x = comma == value.npos ? -1 : CoordinateOf(value.substr(0, comma));
  const int y = comma == value.npos ? -1 : CoordinateOf(value.substr(comma + 1));
  if (x < 0 || y < 0) return Refuse(row, "a pixel position X,Y of two whole numbers", value);
  line.steps.push_back(ExplainStep{x, y});
  return Status::Ok();
}

// A built-in name or a list of colours is judged here; a file is read when
// the step runs.
Status AddPaletteStep(const OptionRow& row, std::string_view value, CommandLine& line) {
  if (value.empty()) return Refuse(row, "a palette name, a list of colours or a file", value);
  if (!NamesPaletteFile(value)) {
    // The palette is resolved only to learn whether the text is valid. Its own error is passed on
    // unchanged rather than through Refuse, and the step keeps the text, not the colours.
    const StatusOr<std::optional<Palette>> palette = ResolvePaletteSpec(value);
    if (!palette.ok()) return palette.status();
  }
  line.steps.push_back(PaletteStep{std::string(value)});
  return Status::Ok();
}

Status AddPaletteFromStep(const OptionRow& row, std::string_view value, CommandLine& line) {
  // The bounds come from constants, while the message and the option's help spell out 2 and 256: a
  // change of the constants needs both texts changed. The lower bound must stay above 0, or a
  // valid count could not be told from a failure.
  const int count = WholeNumberIn(value, kMinChosenColours, kMaxChosenColours);
  if (count == 0) return Refuse(row, "a colour count from 2 to 256", value);
  line.steps.push_back(PaletteFromStep{count});
  return Status::Ok();
}

Status AddMixStep(const OptionRow& row, std::string_view value, CommandLine& line) {
  // The name is looked up only to check it; the step stores the word itself. The words in the
  // message and in the row's choices must be kept in line with what MixOfName accepts.
  if (!MixOfName(value)) return Refuse(row, "knoll, yliluoma or nearest", value);
  line.steps.push_back(MixStep{std::string(value)});
  return Status::Ok();
}

Status SetFormat(const OptionRow& row, std::string_view value, CommandLine& line) {
  // Adding a format means adding it here and in the array's size, in the message below, and in the
  // argument, choices and help of the --format row.
  constexpr std::array<std::pair<std::string_view, PictureFormat>, 5> kFormats = {{
      {"png", PictureFormat::kPng},
      {"ppm", PictureFormat::kPpm},
      {"bmp", PictureFormat::kBmp},
      {"gif", PictureFormat::kGif},
      {"webp", PictureFormat::kWebp},
  }};
  for (const auto& [name, format] : kFormats) {
    if (value == name) {
      // This sets a field of the line instead of appending a step, so the option's place among the
      // steps does not matter, and when it is given twice the later value holds.
      line.stdout_format = format;
      return Status::Ok();
    }
  }
  return Refuse(row, "png, ppm, bmp, gif or webp", value);
}

Status SetJobs(const OptionRow& row, std::string_view value, CommandLine& line) {
  // Valid counts start at 1, which leaves 0 free to mean a refused value. "0", "1025" and "four"
  // all end there.
  line.options.jobs = WholeNumberIn(value, 1, 1024);
  if (line.options.jobs == 0) return Refuse(row, "a number from 1 to 1024", value);
  return Status::Ok();
}

Status SetPngCompression(const OptionRow& row, std::string_view value, CommandLine& line) {
  // One digit exactly, as for --preset, since 0 is a valid level here too; "10" and "05" are
  // refused.
  if (value.size() != 1 || value[0] < '0' || value[0] > '9')
    return Refuse(row, "a number from 0 to 9", value);
  line.options.png_compression = value[0] - '0';
  return Status::Ok();
}

// A flag of the whole run: sets `field` to `to`.
template <bool RunOptions::*field, bool to>
Status SetFlag(const OptionRow&, std::string_view, CommandLine& line) {
  // The field is a pointer to member given as a template argument, so one function serves every
  // flag. `to` is needed because --no-orient turns its field off while the other flags turn theirs
  // on.
  line.options.*field = to;
  return Status::Ok();
}

// --help and --version: the line ends where they stand.
template <Outcome kOutcome>
Status EndWith(const OptionRow&, std::string_view, CommandLine& line) {
  // Only the outcome is recorded, and the Status is Ok: asking for help is not an error. Whoever
  // calls the parse function has to look at the outcome and stop reading arguments.
  line.outcome = kOutcome;
  return Status::Ok();
}

Status AddEachPicture(const OptionRow& row, std::string_view value, CommandLine& line) {
  // Each call adds one name, so the function has to be called once for every argument after
  // --each. The names keep their order, and repeated names are kept.
  if (value.empty())
    return Status::Error(std::string(row.name) + " needs picture names, not an empty one");
  line.each.emplace_back(value);
  return Status::Ok();
}

// Suffixes separated by blanks, used as the file_types of rows. They steer completion only: the
// parse functions of these options do not compare a name with them, so a type left out here can
// still be typed.
constexpr std::string_view kPictureTypes = "png jpg jpeg bmp ppm gif webp";
constexpr std::string_view kSaveTypes = "png ppm bmp";
constexpr std::string_view kCanvasTypes = "png ppm bmp gif webp";

// A row with .makes appends that kind of step, and its .stream tells how the step fits a streamed
// run. Rows of the groups kRunOption and kEach change the line's other fields and set neither. The
// @ row alone names no parse function. The ${...} marks in help texts are plain characters here
// and have to be filled in before the text is shown. Choices and file types repeat what the parse
// functions accept, so change both together. --red and --green have no help; the text at --blue
// speaks for any one level box.
constexpr auto kOptionRows = std::to_array<OptionRow>({
    {.name = "--picture",
     .argument = "FILE",
     .value = OptionValue::kOne,
     .parse = AddFileStep<PictureStep>,
     .makes = StepIndex<PictureStep>(),
     .stream = StreamRole::kPicture,
     .help = "use a PNG, JPEG, BMP, PPM, GIF or WebP picture (at most\n"
             "${max_picture_edge} pixels per side and ${max_picture_pixels} pixels in all,\n"
             "an animation's frames together); the canvas turns white;\n"
             "- reads standard input, the type from the content. The\n"
             "picture and canvas steps run on every frame of an animation",
     .completion = ValueCompletion::kFiles,
     .file_types = kPictureTypes},
    {.name = "--levels",
     .argument = "R,G,B",
     .value = OptionValue::kOne,
     .parse = AddLevelSteps,
     .makes = StepIndex<BoxTextStep>(),
     .stream = StreamRole::kSetting,
     .help = "texts of the red, green and blue level boxes; a count N\n"
             "(2..256) alone stands for N,N,N"},
    {.name = "--red",
     .argument = "TEXT",
     .value = OptionValue::kOne,
     .parse = AddBoxStep<kRedLevelBox>,
     .makes = StepIndex<BoxTextStep>(),
     .stream = StreamRole::kSetting},
    {.name = "--green",
     .argument = "TEXT",
     .value = OptionValue::kOne,
     .parse = AddBoxStep<kGreenLevelBox>,
     .makes = StepIndex<BoxTextStep>(),
     .stream = StreamRole::kSetting},
    {.name = "--blue",
     .argument = "TEXT",
     .value = OptionValue::kOne,
     .parse = AddBoxStep<kBlueLevelBox>,
     .makes = StepIndex<BoxTextStep>(),
     .stream = StreamRole::kSetting,
     .help = "text of one level box"},
    {.name = "--size",
     .argument = "TEXT",
     .value = OptionValue::kOne,
     .parse = AddBoxStep<kMatrixSizeBox>,
     .makes = StepIndex<BoxTextStep>(),
     .stream = StreamRole::kSetting,
     .help = "text of the matrix-size box"},
    {.name = "--preset",
     .argument = "K",
     .value = OptionValue::kOne,
     .parse = AddPresetStep,
     .makes = StepIndex<PresetStep>(),
     .stream = StreamRole::kSetting,
     .help = "choose colour preset K (0..4); choosing the chosen one keeps\n"
             "the boxes, as in the window",
     .completion = ValueCompletion::kChoices,
     .choices = "0 1 2 3 4"},
    {.name = "--list-event",
     .parse = AddStep<ListEventStep>,
     .makes = StepIndex<ListEventStep>(),
     .stream = StreamRole::kSetting,
     .help = "a notification of the preset list that keeps the selection"},
    {.name = "--weights",
     .argument = "equal|green",
     .value = OptionValue::kOne,
     .parse = AddWeightsStep,
     .makes = StepIndex<WeightsStep>(),
     .stream = StreamRole::kSetting,
     .help = "grey weights of the monochrome method",
     .completion = ValueCompletion::kChoices,
     .choices = "equal green"},
    {.name = "--press",
     .argument = "NAME|ID",
     .value = OptionValue::kOne,
     .parse = AddPressStep,
     .makes = StepIndex<PressStep>(),
     .stream = StreamRole::kByCommand,
     .help = "press a button:\n"
             "${commands}\n"
             "the views (${view_ids}) write their text to standard output",
     .completion = ValueCompletion::kCommandNames},
    {.name = "--matrix",
     .argument = "FILE",
     .value = OptionValue::kOne,
     .parse = AddFileStep<MatrixFileStep>,
     .makes = StepIndex<MatrixFileStep>(),
     .stream = StreamRole::kSetting,
     .help = "load a matrix for custom (6110): one row a line, integers\n"
             "separated by blanks, tabs or commas, up to 64x64, as the\n"
             "views print them; the ranks 0..N-1 each once are normalised,\n"
             "anything else must be thresholds 0..255",
     .completion = ValueCompletion::kAnyFile},
    {.name = "--light",
     .argument = "linear|srgb",
     .value = OptionValue::kOne,
     .parse = AddLightStep,
     .makes = StepIndex<LightStep>(),
     .stream = StreamRole::kSetting,
     .help = "decide every threshold method in linear light or, as at\n"
             "start-up, on the sRGB values",
     .completion = ValueCompletion::kChoices,
     .choices = "linear srgb"},
    {.name = "--serpentine",
     .argument = "on|off",
     .value = OptionValue::kOne,
     .parse = AddSerpentineStep,
     .makes = StepIndex<SerpentineStep>(),
     .stream = StreamRole::kSetting,
     .help = "error diffusion (6201..6207) works every other row from the\n"
             "right (default off)",
     .completion = ValueCompletion::kChoices,
     .choices = "on off"},
    {.name = "--palette",
     .argument = "SPEC",
     .value = OptionValue::kOne,
     .parse = AddPaletteStep,
     .makes = StepIndex<PaletteStep>(),
     .stream = StreamRole::kSetting,
     .help = "render every method to a palette: a built-in name, colours\n"
             "('#000 #fff #c00', CSS names), a .gpl .hex .pal .act file or a\n"
             "picture (its distinct colours, at most 256); levels returns to\n"
             "the level boxes; --list-palettes lists the names",
     .completion = ValueCompletion::kFiles,
     .file_types = "gpl hex pal act png jpg jpeg bmp ppm"},
    {.name = "--palette-from",
     .argument = "N",
     .value = OptionValue::kOne,
     .parse = AddPaletteFromStep,
     .makes = StepIndex<PaletteFromStep>(),
     .stream = StreamRole::kNeedsWholePicture,
     .help = "choose a palette of N colours (2..256) for the picture"},
    {.name = "--mix",
     .argument = "knoll|yliluoma|nearest",
     .value = OptionValue::kOne,
     .parse = AddMixStep,
     .makes = StepIndex<MixStep>(),
     .stream = StreamRole::kSetting,
     .help = "how the threshold methods mix palette colours (default\n"
             "knoll); error diffusion takes the nearest",
     .completion = ValueCompletion::kChoices,
     .choices = "knoll yliluoma nearest"},
    {.name = "--list-palettes",
     .parse = AddStep<ListPalettesStep>,
     .makes = StepIndex<ListPalettesStep>(),
     .stream = StreamRole::kView,
     .help = "print the built-in palettes, one a line: name, size, title"},
    // --score, --contact-sheet and --explain read the whole picture and
    // canvas, which a streamed run never holds.
    {.name = "--score",
     .parse = AddStep<ScoreStep>,
     .makes = StepIndex<ScoreStep>(),
     .stream = StreamRole::kNeedsWholePicture,
     .help = "print how close the canvas is to the source, one line:\n"
             "psnr=DB ssim=S (PSNR in dB after a Gaussian blur of sigma 1.5\n"
             "in linear light; SSIM of the luma); an animation adds\n"
             "flicker=F, the share of pixels still in the source that change"},
    {.name = "--contact-sheet",
     .argument = "FILE",
     .value = OptionValue::kOne,
     .parse = AddFileStep<ContactSheetStep>,
     .makes = StepIndex<ContactSheetStep>(),
     .stream = StreamRole::kNeedsWholePicture,
     .help = "render every method at the current settings, each from the\n"
             "program as it stands (which stays unchanged), and write one\n"
             "labelled grid with their scores as .png, .ppm or .bmp",
     .completion = ValueCompletion::kFiles,
     .file_types = kSaveTypes},
    {.name = "--resize",
     .argument = "WxH",
     .value = OptionValue::kOne,
     .parse = AddResizeStep,
     .makes = StepIndex<ResizeStep>(),
     .stream = StreamRole::kResize,
     .help = "resample the picture in linear light (Mitchell filter when\n"
             "shrinking, Catmull-Rom when enlarging) to fit W x H as --fit\n"
             "says; 800x or x480 keeps the aspect ratio; the canvas turns\n"
             "white"},
    {.name = "--scale",
     .argument = "N",
     .value = OptionValue::kOne,
     .parse = AddScaleStep,
     .makes = StepIndex<ScaleStep>(),
     .stream = StreamRole::kEnlarge,
     .help = "enlarge the canvas by a whole factor N (1..64), each pixel\n"
             "an N x N block"},
    {.name = "--right-click",
     .parse = AddStep<RightClickStep>,
     .makes = StepIndex<RightClickStep>(),
     .stream = StreamRole::kNeedsWholePicture,
     .help = "clear the canvas"},
    {.name = "--save",
     .argument = "FILE",
     .value = OptionValue::kOne,
     .parse = AddFileStep<SaveStep>,
     .makes = StepIndex<SaveStep>(),
     .stream = StreamRole::kSave,
     .help = "write the canvas as .png, .ppm, .bmp, .gif (at most 256\n"
             "colours) or .webp (lossless); a PNG of at most 256 colours\n"
             "is a palette or grey PNG; - writes standard output; .gif and\n"
             ".webp keep every frame of an animation, the others the first",
     .completion = ValueCompletion::kFiles,
     .file_types = kCanvasTypes},
    {.name = "--explain",
     .argument = "X,Y",
     .value = OptionValue::kOne,
     .parse = AddExplainStep,
     .makes = StepIndex<ExplainStep>(),
     .stream = StreamRole::kNeedsWholePicture,
     .help = "print why canvas pixel (X, Y) is what it is: its source and\n"
             "canvas colours, the method, the threshold that decided it,\n"
             "each channel's lower and upper level and its position (the\n"
             "upper level where position >= threshold); error diffusion adds\n"
             "scale, inflow, wanted, around and error (see the manual)"},
    // A second file beside the streamed one, which a streamed run does not
    // write.
    {.name = "--export-matrix",
     .argument = "FILE",
     .value = OptionValue::kOne,
     .parse = AddExportStep,
     .makes = StepIndex<ExportMatrixStep>(),
     .stream = StreamRole::kNeedsWholePicture,
     .help = "write the threshold matrix in use as .csv, .json, .pgm (16-bit\n"
             "ranks) or .xml (an ImageMagick threshold map named \"${threshold_map_name}\")",
     .completion = ValueCompletion::kFiles,
     .file_types = "csv pgm json xml"},
    {.name = "@",
     .argument = "FILE",
     .group = OptionGroup::kStepFile,
     .help = "the steps in FILE, one a line with its value: --size 8\n"
             "(# starts a comment line; \"...\" keeps blanks around a value)"},
    {.name = "--format",
     .argument = "png|ppm|bmp|gif|webp",
     .value = OptionValue::kOne,
     .group = OptionGroup::kRunOption,
     .parse = SetFormat,
     .help = "the type of a picture saved to standard output (-)",
     .completion = ValueCompletion::kChoices,
     .choices = "png ppm bmp gif webp"},
    {.name = "--fit",
     .argument = "contain|cover|stretch",
     .value = OptionValue::kOne,
     .group = OptionGroup::kRunOption,
     .parse = SetFit,
     .help = "how --resize fills a box of another shape: the whole\n"
             "picture padded with --background (the default), the box\n"
             "covered and cut evenly, or each side scaled on its own",
     .completion = ValueCompletion::kChoices,
     .choices = "contain cover stretch"},
    {.name = "--background",
     .argument = "COLOUR",
     .value = OptionValue::kOne,
     .group = OptionGroup::kRunOption,
     .parse = SetBackground,
     .help = "the padding of a contained picture: white (the default),\n"
             "black or #RRGGBB",
     .completion = ValueCompletion::kChoices,
     .choices = "white black"},
    {.name = "--brightness",
     .argument = "B",
     .value = OptionValue::kOne,
     .group = OptionGroup::kRunOption,
     .parse = SetBrightness,
     .help = "-1..1, default 0: v + B"},
    {.name = "--contrast",
     .argument = "C",
     .value = OptionValue::kOne,
     .group = OptionGroup::kRunOption,
     .parse = SetContrast,
     .help = "-1..1, default 0: 0.5 + (v - 0.5) (1 + C) / (1 - C)"},
    {.name = "--gamma",
     .argument = "G",
     .value = OptionValue::kOne,
     .group = OptionGroup::kRunOption,
     .parse = SetGamma,
     .help = "0.1..10, default 1: v ^ (1 / G)"},
    {.name = "--saturation",
     .argument = "S",
     .value = OptionValue::kOne,
     .group = OptionGroup::kRunOption,
     .parse = SetSaturation,
     .help = "0..4, default 1: luma + S (v - luma); the four applied in\n"
             "this order to every picture read, on values v of 0..1, each\n"
             "result cut to 0..1"},
    {.name = "--strength",
     .argument = "S",
     .value = OptionValue::kOne,
     .group = OptionGroup::kRunOption,
     .parse = SetStrength,
     .help = "0..1 (1): how far each method's threshold or diffused\n"
             "error moves a value; 0 maps to the nearest level"},
    {.name = "--png-compression",
     .argument = "N",
     .value = OptionValue::kOne,
     .group = OptionGroup::kRunOption,
     .parse = SetPngCompression,
     .help = "how hard PNG files are compressed, 0..9 (default ${default_png_compression})",
     .completion = ValueCompletion::kChoices,
     .choices = "0 1 2 3 4 5 6 7 8 9"},
    {.name = "--no-orient",
     .group = OptionGroup::kRunOption,
     .parse = SetFlag<&RunOptions::orient, false>,
     .help = "keep a photograph's stored rows (no EXIF orientation)"},
    {.name = "--keep-alpha",
     .group = OptionGroup::kRunOption,
     .parse = SetFlag<&RunOptions::keep_alpha, true>,
     .help = "give a PNG result the alpha of a PNG picture"},
    {.name = "--quiet",
     .group = OptionGroup::kRunOption,
     .parse = SetFlag<&RunOptions::quiet, true>,
     .help = "no progress bar or summary for --each, no warning that a\n"
             "still format keeps only an animation's first frame"},
    {.name = "--jobs",
     .argument = "N",
     .value = OptionValue::kOne,
     .group = OptionGroup::kRunOption,
     .parse = SetJobs,
     .help = "pictures of a batch run at once (default one a core,\n"
             "fewer when large, within a quarter of memory)"},
    {.name = "--help",
     .short_name = "-h",
     .group = OptionGroup::kRunOption,
     .parse = EndWith<Outcome::kHelp>,
     .help = "show this text"},
    {.name = "--version",
     .group = OptionGroup::kRunOption,
     .parse = EndWith<Outcome::kVersion>,
     .help = "show the version"},
    {.name = "--each",
     .argument = "PICTURE...",
     .value = OptionValue::kEveryOneAfter,
     .group = OptionGroup::kEach,
     .parse = AddEachPicture,
     .help = "run the steps once for every picture, as if each began with\n"
             "--picture PICTURE, on all cores; it takes every argument after\n"
             "it. In save targets {name} is the picture's name without folder\n"
             "and type, {stem} the name without type, {ext} the type, {dir}\n"
             "the folder ({{ and }} for braces); missing folders are made.\n"
             "Two pictures saved to one file run nothing.",
     .completion = ValueCompletion::kFiles,
     .file_types = kPictureTypes},
});

// Every kind of step is made by some row, and the rows that make one kind
// agree on how it behaves in a streamed run.
constexpr bool EveryStepHasOneRole() {
  // For each alternative of the Step variant, the first row that makes it sets the role and later
  // rows must match it. BoxTextStep, for example, is made by --levels, --red, --green, --blue and
  // --size, all kSetting; another role on one of them would make this false. A kind that no row
  // makes fails as well.
  for (std::size_t kind = 0; kind < std::variant_size_v<Step>; ++kind) {
    const OptionRow* first = nullptr;
    for (const OptionRow& row : kOptionRows) {
      if (row.makes != static_cast<int>(kind)) continue;
      if (first != nullptr && first->stream != row.stream) return false;
      if (first == nullptr) first = &row;
    }
    if (first == nullptr) return false;
  }
  return true;
}
// StreamRoleOf stops at the first row that makes a step's kind, which is right only while this
// holds. A new alternative in Step does not compile until a row here makes it.
static_assert(EveryStepHasOneRole());

constexpr bool NamesAreDistinct() {
  // Starting j after i compares each pair of rows once. Empty short names are left out, as nearly
  // every row has one and they would all count as equal.
  for (std::size_t i = 0; i < kOptionRows.size(); ++i) {
    for (std::size_t j = i + 1; j < kOptionRows.size(); ++j) {
      const OptionRow& a = kOptionRows[i];
      const OptionRow& b = kOptionRows[j];
      if (a.name == b.name || (!a.short_name.empty() && a.short_name == b.short_name)) return false;
    }
  }
  return true;
}
// FindOption returns the first match, so a second row of the same name could never be reached.
static_assert(NamesAreDistinct());

}  // namespace

int CommandIdOf(std::string_view name_or_id) {
  // Names are tried first, and a number only when no name matches.
  if (const CommandRow* command = FindCommandByName(name_or_id)) return command->id;
  // The ids of the first and last rows serve as the range, so the command table has to be in order
  // of id, or a valid id outside these two would be refused. A number inside the range may still
  // fall in a gap between commands, hence the second lookup; text that is no number gives 0 and
  // stays 0.
  const int id = WholeNumberIn(name_or_id, CommandTable().front().id, CommandTable().back().id);
  return FindCommand(id) != nullptr ? id : 0;
}

// The span views the constexpr table, which lasts as long as the program, so it may be kept.
std::span<const OptionRow> OptionRows() { return kOptionRows; }

const OptionRow* FindOption(std::string_view name) {
  for (const OptionRow& row : kOptionRows) {
    // The empty test keeps an empty argument from matching the rows that have no short name. The
    // match is exact: no shortened names, and nothing like "--size=8" is split here. The pointer
    // stays valid for the whole run, and null means an unknown option.
    if (row.name == name || (!row.short_name.empty() && row.short_name == name)) return &row;
  }
  return nullptr;
}

StreamRole StreamRoleOf(const Step& step) {
  StreamRole role = StreamRole::kNotAStep;
  for (const OptionRow& row : kOptionRows) {
    // A row's makes is the index of its step type in the variant, so it compares directly with the
    // step's own index. A ScaleStep, for example, finds the --scale row and gets kEnlarge.
    if (row.makes == static_cast<int>(step.index())) {
      role = row.stream;
      break;
    }
  }
  // Other steps have one role per kind, but a press depends on which command it presses. Only the
  // --press row has kByCommand and it makes PressStep, so the std::get below cannot throw; giving
  // that role to a row of another kind would break this.
  if (role != StreamRole::kByCommand) return role;
  switch (KindOfPress(std::get<PressStep>(step).command_id)) {
    case PressKind::kRendersInBands:
      return StreamRole::kRender;
    case PressKind::kView:
      return StreamRole::kView;
    case PressKind::kOther:
      break;
  }
  // A press that neither renders in bands nor prints a view ends here, with the role that rules
  // out streaming. A new PressKind without a case of its own would get the same cautious answer.
  return StreamRole::kNeedsWholePicture;
}

}  // namespace tramelle::cli
