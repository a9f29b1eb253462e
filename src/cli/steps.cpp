#include "cli/steps.h"

#include <array>
#include <charconv>

#include "app/command_table.h"
#include "app/control_ids.h"
#include "base/messages.h"
#include "base/utf.h"
#include "cli/matrix_file.h"
#include "cli/size_options.h"
#include "picture/picture_file.h"

namespace tramelle::cli {
namespace {

struct BoxOption {
  std::string_view option;
  int box_id;
};

constexpr std::array<BoxOption, 4> kBoxOptions = {{
    {"--red", kRedLevelBox},
    {"--green", kGreenLevelBox},
    {"--blue", kBlueLevelBox},
    {"--size", kMatrixSizeBox},
}};

// A whole argument of decimal digits in [low, high]; anything else gives 0.
int WholeNumberIn(std::string_view text, int low, int high) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || text.front() == '-' || ec != std::errc() || ptr != end) return 0;
  return value >= low && value <= high ? value : 0;
}

CommandLine Bad(std::string error) {
  CommandLine result;
  result.outcome = CommandLine::Outcome::kBadArgument;
  result.error = std::move(error);
  return result;
}

Step BoxStep(int box_id, std::string_view utf8) {
  return BoxTextStep{.box_id = box_id, .text = FromUtf8(utf8)};
}

// The parsers of the options that take a value: each adds its steps, or
// returns what is wrong with the value.
using ValueParser = std::string (*)(std::string_view option, std::string_view value,
                                    std::vector<Step>& steps);
// The same for the options that hold for the whole run.
using OptionParser = std::string (*)(std::string_view value, CommandLine& line);

std::string AddBoxStep(std::string_view option, std::string_view value, std::vector<Step>& steps) {
  for (const BoxOption& box : kBoxOptions) {
    if (option == box.option) steps.push_back(BoxStep(box.box_id, value));
  }
  return {};
}

std::string AddLevelSteps(std::string_view, std::string_view value, std::vector<Step>& steps) {
  const std::size_t first = value.find(',');
  // One count for all three channels.
  if (first == value.npos) {
    if (WholeNumberIn(value, 2, 256) == 0) {
      return "--levels needs a level count from 2 to 256, or three texts R,G,B separated by two "
             "commas, not " +
             Quoted(value);
    }
    for (int box : {kRedLevelBox, kGreenLevelBox, kBlueLevelBox})
      steps.push_back(BoxStep(box, value));
    return {};
  }
  const std::size_t second = first == value.npos ? value.npos : value.find(',', first + 1);
  if (second == value.npos || value.find(',', second + 1) != value.npos) {
    return "--levels needs three texts R,G,B separated by two commas, not " + Quoted(value);
  }
  steps.push_back(BoxStep(kRedLevelBox, value.substr(0, first)));
  steps.push_back(BoxStep(kGreenLevelBox, value.substr(first + 1, second - first - 1)));
  steps.push_back(BoxStep(kBlueLevelBox, value.substr(second + 1)));
  return {};
}

std::string AddFileStep(std::string_view option, std::string_view value, std::vector<Step>& steps) {
  if (value.empty()) return std::string(option) + " needs a file name";
  std::string path(value);
  if (option == "--picture") {
    steps.push_back(PictureStep{std::move(path)});
  } else if (option == "--save") {
    steps.push_back(SaveStep{std::move(path)});
  } else if (option == "--contact-sheet") {
    steps.push_back(ContactSheetStep{std::move(path)});
  } else {
    steps.push_back(MatrixFileStep{std::move(path)});
  }
  return {};
}

std::string AddExportStep(std::string_view, std::string_view value, std::vector<Step>& steps) {
  if (!MatrixFileFormatOfName(value)) {
    return "--export-matrix needs a file name ending in .csv, .pgm, .json or .xml, not " +
           Quoted(value);
  }
  steps.push_back(ExportMatrixStep{std::string(value)});
  return {};
}

std::string AddPresetStep(std::string_view, std::string_view value, std::vector<Step>& steps) {
  if (value.size() != 1 || value[0] < '0' || value[0] > '4') {
    return "--preset needs a number from 0 to 4, not " + Quoted(value);
  }
  steps.push_back(PresetStep{value[0] - '0'});
  return {};
}

std::string AddWeightsStep(std::string_view, std::string_view value, std::vector<Step>& steps) {
  if (value != "equal" && value != "green") {
    return "--weights needs equal or green, not " + Quoted(value);
  }
  const int radio = value == "equal" ? kEqualWeightRadio : kGreenEmphasisRadio;
  steps.push_back(WeightsStep{radio});
  return {};
}

std::string AddPressStep(std::string_view, std::string_view value, std::vector<Step>& steps) {
  const int id = CommandIdOf(value);
  if (id == 0) {
    return "--press needs a command name or id that --help lists, not " + Quoted(value);
  }
  steps.push_back(PressStep{id});
  return {};
}

std::string AddLightStep(std::string_view, std::string_view value, std::vector<Step>& steps) {
  if (value != "linear" && value != "srgb") {
    return "--light needs linear or srgb, not " + Quoted(value);
  }
  steps.push_back(LightStep{value == "linear"});
  return {};
}

// A whole number 0..2^30 of decimal digits, or -1. WholeNumberIn gives 0
// for anything else, so 0 itself is told apart first.
int CoordinateOf(std::string_view text) {
  if (text == "0") return 0;
  const int value = WholeNumberIn(text, 1, 1 << 30);
  return value == 0 ? -1 : value;
}

std::string AddExplainStep(std::string_view, std::string_view value, std::vector<Step>& steps) {
  const std::size_t comma = value.find(',');
  if (comma == value.npos) {
    return "--explain needs a pixel position X,Y of two whole numbers, not " + Quoted(value);
  }
  const int x = CoordinateOf(value.substr(0, comma));
  const int y = CoordinateOf(value.substr(comma + 1));
  if (x < 0 || y < 0) {
    return "--explain needs a pixel position X,Y of two whole numbers, not " + Quoted(value);
  }
  steps.push_back(ExplainStep{x, y});
  return {};
}

std::string SetFormat(std::string_view value, CommandLine& line) {
  constexpr std::array<std::pair<std::string_view, PictureFormat>, 5> kFormats = {{
      {"png", PictureFormat::kPng},
      {"ppm", PictureFormat::kPpm},
      {"bmp", PictureFormat::kBmp},
      {"gif", PictureFormat::kGif},
      {"webp", PictureFormat::kWebp},
  }};
  for (const auto& [name, format] : kFormats) {
    if (value == name) {
      line.stdout_format = format;
      return {};
    }
  }
  return "--format needs png, ppm, bmp, gif or webp, not " + Quoted(value);
}

std::string SetPngCompression(std::string_view value, CommandLine& line) {
  if (value.size() != 1 || value[0] < '0' || value[0] > '9') {
    return "--png-compression needs a number from 0 to 9, not " + Quoted(value);
  }
  line.options.png_compression = value[0] - '0';
  return {};
}

std::string AddSerpentineStep(std::string_view, std::string_view value, std::vector<Step>& steps) {
  if (value != "on" && value != "off") {
    return "--serpentine needs on or off, not " + Quoted(value);
  }
  steps.push_back(SerpentineStep{value == "on"});
  return {};
}

std::string SetJobs(std::string_view value, CommandLine& line) {
  line.options.jobs = WholeNumberIn(value, 1, 1024);
  if (line.options.jobs == 0) return "--jobs needs a number from 1 to 1024, not " + Quoted(value);
  return {};
}

struct ValueOption {
  std::string_view option;
  ValueParser parse;
};

struct RunOption {
  std::string_view option;
  OptionParser parse;
};

constexpr std::array<RunOption, 10> kRunOptions = {{
    {"--format", SetFormat},
    {"--fit", SetFit},
    {"--background", SetBackground},
    {"--brightness", SetBrightness},
    {"--contrast", SetContrast},
    {"--gamma", SetGamma},
    {"--saturation", SetSaturation},
    {"--strength", SetStrength},
    {"--png-compression", SetPngCompression},
    {"--jobs", SetJobs},
}};

struct Flag {
  std::string_view option;
  bool RunOptions::*flag;
  bool value;
};

constexpr std::array<Flag, 3> kFlags = {{
    {"--no-orient", &RunOptions::orient, false},
    {"--keep-alpha", &RunOptions::keep_alpha, true},
    {"--quiet", &RunOptions::quiet, true},
}};

constexpr std::array<ValueOption, 18> kValueOptions = {{
    {"--picture", AddFileStep},
    {"--levels", AddLevelSteps},
    {"--red", AddBoxStep},
    {"--green", AddBoxStep},
    {"--blue", AddBoxStep},
    {"--size", AddBoxStep},
    {"--preset", AddPresetStep},
    {"--weights", AddWeightsStep},
    {"--press", AddPressStep},
    {"--save", AddFileStep},
    {"--matrix", AddFileStep},
    {"--light", AddLightStep},
    {"--explain", AddExplainStep},
    {"--export-matrix", AddExportStep},
    {"--serpentine", AddSerpentineStep},
    {"--contact-sheet", AddFileStep},
    {"--resize", AddResizeStep},
    {"--scale", AddScaleStep},
}};

const ValueOption* FindValueOption(std::string_view option) {
  for (const ValueOption& entry : kValueOptions) {
    if (entry.option == option) return &entry;
  }
  return nullptr;
}

template <typename Entry, std::size_t N>
const Entry* Find(const std::array<Entry, N>& table, std::string_view option) {
  for (const Entry& entry : table) {
    if (entry.option == option) return &entry;
  }
  return nullptr;
}

// Gives every save to standard output the type --format names. A --format
// without such a save is refused rather than passed over: a file takes its
// type from its name, and a user who named another type would otherwise
// get a file of a type they did not ask for.
std::string SetStdoutFormats(CommandLine& line) {
  const SaveStep* file_save = nullptr;
  bool to_stdout = false;
  for (Step& step : line.steps) {
    SaveStep* save = std::get_if<SaveStep>(&step);
    if (save == nullptr) continue;
    if (save->path != "-") {
      if (file_save == nullptr) file_save = save;
      continue;
    }
    if (!line.stdout_format) {
      return "--save - writes standard output and needs the type: --format png, ppm, bmp, gif "
             "or webp";
    }
    save->format = line.stdout_format;
    to_stdout = true;
  }
  if (!line.stdout_format || to_stdout) return {};
  return "--format gives the type of --save - only" +
         (file_save != nullptr ? "; " + Quoted(file_save->path) + " takes its type from its name"
                               : std::string());
}

std::string BuildUsage() {
  std::string text =
      "usage: tramelle-cli [STEP...] [--each PICTURE...]\n"
      "Runs the steps in order on one program, as right after start-up: every box \"2\",\n"
      "preset 0 selected, green emphasis on, canvas white, the built-in photograph loaded.\n"
      "\n"
      "steps:\n"
      "  --picture FILE      use a PNG, JPEG, BMP, PPM, GIF (its first frame) or WebP\n"
      "                      picture (at most " +
      std::to_string(kMaxPictureEdge) +
      " pixels\n"
      "                      per side and " +
      std::to_string(kMaxPicturePixels) +
      " pixels in all); the canvas turns white;\n"
      "                      - reads standard input, the type from the content\n"
      "  --levels R,G,B      texts of the red, green and blue level boxes; a count N\n"
      "                      (2..256) alone stands for N,N,N\n"
      "  --red TEXT, --green TEXT, --blue TEXT\n"
      "                      text of one level box\n"
      "  --size TEXT         text of the matrix-size box\n"
      "  --preset K          choose colour preset K (0..4); choosing the chosen one keeps\n"
      "                      the boxes, as in the window\n"
      "  --list-event        a notification of the preset list that keeps the selection\n"
      "  --weights equal|green\n"
      "                      grey weights of the monochrome method\n"
      "  --press NAME|ID     press a button:\n";
  for (const CommandRow& command : CommandTable()) {
    text += "                        " + std::to_string(command.id) + "  " +
            std::string(command.cli_name) + "\n";
  }
  text +=
      "                      the views (6009, 6011, 6016) write their text to standard output\n"
      "  --matrix FILE       load a matrix for custom (6110): one row a line, integers\n"
      "                      separated by blanks, tabs or commas, up to 64x64, as the\n"
      "                      views print them; the ranks 0..N-1 each once are normalised,\n"
      "                      anything else must be thresholds 0..255\n"
      "  --light linear|srgb decide every threshold method in linear light or, as at\n"
      "                      start-up, on the sRGB values\n"
      "  --serpentine on|off error diffusion (6201..6207) works every other row from the\n"
      "                      right (default off)\n"
      "  --score             print how close the canvas is to the source, one line:\n"
      "                      psnr=DB ssim=S (PSNR in dB after a Gaussian blur of sigma 1.5\n"
      "                      in linear light; SSIM of the luma)\n"
      "  --contact-sheet FILE\n"
      "                      render every method at the current settings, each from the\n"
      "                      program as it stands (which stays unchanged), and write one\n"
      "                      labelled grid with their scores as .png, .ppm or .bmp\n"
      "  --resize WxH        resample the picture in linear light (Mitchell filter when\n"
      "                      shrinking, Catmull-Rom when enlarging) to fit W x H as --fit\n"
      "                      says; 800x or x480 keeps the aspect ratio; the canvas turns\n"
      "                      white\n"
      "  --scale N           enlarge the canvas by a whole factor N (1..64), each pixel\n"
      "                      an N x N block\n"
      "  --right-click       clear the canvas\n"
      "  --save FILE         write the canvas as .png, .ppm, .bmp, .gif (at most 256\n"
      "                      colours) or .webp (lossless); a PNG of at most 256 colours\n"
      "                      is a palette or grey PNG; - writes standard output\n"
      "  --explain X,Y       print why canvas pixel (X, Y) is what it is: its source and\n"
      "                      canvas colours, the method, the threshold that decided it\n"
      "                      and each channel's lower and upper level\n"
      "  --export-matrix FILE\n"
      "                      write the threshold matrix in use as .csv, .json, .pgm (16-bit\n"
      "                      ranks) or .xml (an ImageMagick threshold map named \"" +
      std::string(kThresholdMapName) +
      "\")\n"
      "  @FILE               the steps in FILE, one a line with its value: --size 8\n"
      "                      (# starts a comment line; \"...\" keeps blanks around a value)\n"
      "\n"
      "options, wherever they stand:\n"
      "  --format png|ppm|bmp|gif|webp\n"
      "                        the type of a picture saved to standard output (-)\n"
      "  --fit contain|cover|stretch\n"
      "                        how --resize fills a box of another shape: the whole\n"
      "                        picture padded with --background (the default), the box\n"
      "                        covered and cut evenly, or each side scaled on its own\n"
      "  --background COLOUR   the padding of a contained picture: white (the default),\n"
      "                        black or #RRGGBB\n"
      "  --brightness B        -1..1, default 0: v + B\n"
      "  --contrast C          -1..1, default 0: 0.5 + (v - 0.5) (1 + C) / (1 - C)\n"
      "  --gamma G             0.1..10, default 1: v ^ (1 / G)\n"
      "  --saturation S        0..4, default 1: luma + S (v - luma)\n"
      "                        applied in this order to every picture read, on values\n"
      "                        v of 0..1, each result cut to 0..1\n"
      "  --strength S          0..1 (1): how far each method's threshold or diffused\n"
      "                        error moves a value; 0 maps to the nearest level\n"
      "  --png-compression N   how hard PNG files are compressed, 0..9 (default " +
      std::to_string(kDefaultPngCompression) +
      ")\n"
      "  --no-orient           keep a photograph's stored rows (no EXIF orientation)\n"
      "  --keep-alpha          give a PNG result the alpha of a PNG picture\n"
      "  --quiet               no progress bar or summary for --each\n"
      "  --jobs N              pictures of a batch run at once (default one a core,\n"
      "                        fewer when large, within a quarter of memory)\n"
      "  -h, --help            show this text\n"
      "  --version             show the version\n"
      "\n"
      "--each PICTURE...     run the steps once for every picture, as if each began with\n"
      "                      --picture PICTURE, on all cores; it takes every argument after\n"
      "                      it. In save targets {name} is the picture's name without folder\n"
      "                      and type, {stem} the name without type, {ext} the type, {dir}\n"
      "                      the folder ({{ and }} for braces); missing folders are made.\n"
      "                      Two pictures saved to one file run nothing.\n"
      "\n"
      "A bad argument runs nothing and exits with 2; so does a refused command, after\n"
      "the steps before it. With --each every picture runs; the exit is 2 when any failed.\n"
      "examples:\n"
      "  tramelle-cli --levels 4 --size 8 --press ordered --save out.png\n"
      "  tramelle-cli --picture - --press mono --format png --save - < in.jpg > out.png\n"
      "  tramelle-cli --levels 2 --press ordered --save 'out/{name}.png' --each photos/*.jpg\n";
  return text;
}

}  // namespace

int CommandIdOf(std::string_view name_or_id) {
  if (const CommandRow* command = FindCommandByName(name_or_id)) return command->id;
  const int id = WholeNumberIn(name_or_id, CommandTable().front().id, CommandTable().back().id);
  return FindCommand(id) != nullptr ? id : 0;
}

bool TakesValue(std::string_view option) {
  return FindValueOption(option) != nullptr || Find(kRunOptions, option) != nullptr;
}

CommandLine ParseCommandLine(std::span<const std::string_view> args) {
  CommandLine result;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--help" || arg == "-h" || arg == "--version") {
      result.outcome =
          arg == "--version" ? CommandLine::Outcome::kVersion : CommandLine::Outcome::kHelp;
      result.steps.clear();
      return result;
    }
    if (arg == "--list-event") {
      result.steps.push_back(ListEventStep{});
      continue;
    }
    if (arg == "--score") {
      result.steps.push_back(ScoreStep{});
      continue;
    }
    if (arg == "--right-click") {
      result.steps.push_back(RightClickStep{});
      continue;
    }
    if (const Flag* flag = Find(kFlags, arg)) {
      result.options.*(flag->flag) = flag->value;
      continue;
    }
    if (arg == "--each") {
      for (++i; i < args.size(); ++i) {
        if (args[i].empty()) return Bad("--each needs picture names, not an empty one");
        result.each.emplace_back(args[i]);
      }
      if (result.each.empty()) return Bad("--each needs at least one picture after it");
      break;
    }
    const ValueOption* option = FindValueOption(arg);
    const RunOption* run_option = Find(kRunOptions, arg);
    if (option == nullptr && run_option == nullptr) return Bad("unknown step " + Quoted(arg));
    if (i + 1 == args.size()) return Bad(std::string(arg) + " needs a value");
    const std::string_view value = args[++i];
    std::string error = option != nullptr ? option->parse(arg, value, result.steps)
                                          : run_option->parse(value, result);
    if (!error.empty()) return Bad(std::move(error));
  }
  if (std::string error = SetStdoutFormats(result); !error.empty()) return Bad(std::move(error));
  return result;
}

const std::string& UsageText() {
  static const std::string text = BuildUsage();
  return text;
}

}  // namespace tramelle::cli
