// The command line of tramelle-cli as a plain list of steps.
//
// Every argument is checked before anything runs, so a mistake anywhere on
// the line runs nothing. Box texts are converted from UTF-8 as given; what
// they hold is judged by the commands that read them, not here.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/status_or.h"
#include "dither/strength.h"
#include "picture/picture_file.h"
#include "surface/resize.h"
#include "surface/tone.h"

namespace tramelle::cli {

// One step of a run, each kind with the fields it needs.
struct PictureStep {  // --picture FILE; "-" is standard input
  std::string path;
  friend bool operator==(const PictureStep&, const PictureStep&) = default;
};
struct BoxTextStep {  // --levels, --red, --green, --blue, --size
  int box_id = 0;
  std::u16string text{};
  friend bool operator==(const BoxTextStep&, const BoxTextStep&) = default;
};
struct PresetStep {  // --preset K
  int index = 0;     // 0..4
  friend bool operator==(const PresetStep&, const PresetStep&) = default;
};
struct ListEventStep {  // --list-event: a notification that keeps the selection
  friend bool operator==(const ListEventStep&, const ListEventStep&) = default;
};
struct WeightsStep {  // --weights equal|green
  int radio = 0;      // kEqualWeightRadio or kGreenEmphasisRadio
  friend bool operator==(const WeightsStep&, const WeightsStep&) = default;
};
struct PressStep {     // --press NAME|ID
  int command_id = 0;  // a command of the table
  friend bool operator==(const PressStep&, const PressStep&) = default;
};
struct RightClickStep {  // --right-click
  friend bool operator==(const RightClickStep&, const RightClickStep&) = default;
};
struct SaveStep {  // --save FILE
  std::string path;
  std::optional<PictureFormat> format{};  // set for "-", standard output
  friend bool operator==(const SaveStep&, const SaveStep&) = default;
};
struct MatrixFileStep {  // --matrix FILE, loaded for the custom command
  std::string path;
  friend bool operator==(const MatrixFileStep&, const MatrixFileStep&) = default;
};
struct LightStep {  // --light linear|srgb
  bool linear = false;
  friend bool operator==(const LightStep&, const LightStep&) = default;
};
struct ExplainStep {  // --explain X,Y: a canvas pixel
  int x = 0;
  int y = 0;
  friend bool operator==(const ExplainStep&, const ExplainStep&) = default;
};
struct ExportMatrixStep {  // --export-matrix FILE
  std::string path;
  friend bool operator==(const ExportMatrixStep&, const ExportMatrixStep&) = default;
};
struct SerpentineStep {  // --serpentine on|off
  bool on = false;
  friend bool operator==(const SerpentineStep&, const SerpentineStep&) = default;
};
struct ScoreStep {  // --score
  friend bool operator==(const ScoreStep&, const ScoreStep&) = default;
};
struct ContactSheetStep {  // --contact-sheet FILE
  std::string path;
  friend bool operator==(const ContactSheetStep&, const ContactSheetStep&) = default;
};
// --resize WxH: the picture resampled in linear light into the box, as
// --fit and --background say; the canvas turns white. 0: from the other side.
struct ResizeStep {
  int width = 0;
  int height = 0;
  friend bool operator==(const ResizeStep&, const ResizeStep&) = default;
};
inline constexpr int kMaxScaleFactor = 64;
struct ScaleStep {  // --scale N: the canvas enlarged, each pixel an N x N block
  int factor = 1;
  friend bool operator==(const ScaleStep&, const ScaleStep&) = default;
};

struct PaletteStep {  // --palette SPEC; "levels" returns to the level boxes
  std::string spec;
  friend bool operator==(const PaletteStep&, const PaletteStep&) = default;
};
struct PaletteFromStep {  // --palette-from N
  int count = 0;          // kMinChosenColours..kMaxChosenColours
  friend bool operator==(const PaletteFromStep&, const PaletteFromStep&) = default;
};
struct MixStep {  // --mix knoll|yliluoma|nearest
  std::string name;
  friend bool operator==(const MixStep&, const MixStep&) = default;
};
struct ListPalettesStep {  // --list-palettes
  friend bool operator==(const ListPalettesStep&, const ListPalettesStep&) = default;
};

using Step =
    std::variant<PictureStep, BoxTextStep, PresetStep, ListEventStep, WeightsStep, PressStep,
                 RightClickStep, SaveStep, MatrixFileStep, LightStep, ExplainStep, ExportMatrixStep,
                 SerpentineStep, ScoreStep, ContactSheetStep, ResizeStep, ScaleStep, PaletteStep,
                 PaletteFromStep, MixStep, ListPalettesStep>;

// Lambdas joined into one visitor of a Step: std::visit(Overloaded{...}, step).
template <typename... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <typename... F>
Overloaded(F...) -> Overloaded<F...>;

// What holds for every step of a run, wherever it stands on the line.
struct RunOptions {
  bool orient = true;                            // --no-orient turns it off
  bool keep_alpha = false;                       // --keep-alpha
  bool quiet = false;                            // --quiet
  int png_compression = kDefaultPngCompression;  // --png-compression
  Fit fit = Fit::kContain;                       // --fit, for every --resize
  ColourWord background = kWhite;                // --background, what --fit contain pads with
  Tone tone{};                                   // --brightness ..., applied to every picture read
  double strength = kFullStrength;               // --strength, for every method
  int jobs = 0;                  // --jobs: pictures of --each run at once; 0 for one a core
  bool err_is_terminal = false;  // long steps may draw their progress on standard error
  friend bool operator==(const RunOptions&, const RunOptions&) = default;
};

struct CommandLine {
  enum class Outcome { kRun, kHelp, kVersion };
  Outcome outcome = Outcome::kRun;
  std::vector<Step> steps;
  RunOptions options;
  // The pictures after --each, in order; the steps then run once for each.
  std::vector<std::string> each;
  std::optional<PictureFormat> stdout_format;  // --format, for --save -
};

// Parses the arguments after the program name. --help (or -h) and --version
// end the parse where they stand: they win over anything after them. --each
// takes every argument after it as a picture. A bad argument gives the
// Status that names it.
StatusOr<CommandLine> ParseCommandLine(std::span<const std::string_view> args);

// Whether `option` takes the next argument as its value.
bool TakesValue(std::string_view option);

// The --help text.
const std::string& UsageText();

// The command id of a --press argument, by name or by number; 0 if neither.
int CommandIdOf(std::string_view name_or_id);

}  // namespace tramelle::cli
