/*
 * Works out after the fact why a canvas pixel has its colour. ExplainPixel finds the command that
 * made the canvas and takes one of two paths: for error diffusion it traces the pixel again, and
 * for threshold methods it recomputes the threshold, the two levels around each channel and the
 * position between them. ExplanationLine and ExplanationSentence then turn that result into text
 * without looking at the program. The threshold path relies on state the method left in the
 * program, such as its matrix or threshold field.
 */
#include "app/pixel_explanation.h"

#include <vector>

#include "app/command_table.h"
#include "app/control_ids.h"
#include "dither/combi_screen.h"
#include "dither/diagonal_tile.h"
#include "dither/modified_random.h"
#include "dither/supercell_select.h"
#include "dither/tiled.h"
#include "dither/white_noise.h"
#include "matrix/matrix_store.h"
#include "surface/grey.h"

namespace tramelle {
namespace {

// Matrices are scaled to the same 255 that PositionOf uses, so threshold and position compare
// directly.
constexpr int kThresholdScale = 255;

// Finds which candidate matrix covers the pixel, scales it into a local matrix and reads the
// threshold there. The program is left unchanged, at the price of scaling again on each call.
int SupercellSelectThreshold(const Program& program, std::span<const Matrix64> candidates, int x,
                             int y) {
  const int size = program.MatrixWidth;
  const int k = SupercellSelectCandidateAt(static_cast<int>(candidates.size()), size,
                                           program.SourceSurface.width(), x, y);
  Matrix64 thresholds{};
  NormalizeMatrix(candidates[static_cast<std::size_t>(k)], thresholds, size, size, kThresholdScale);
  return TiledThresholdAt({thresholds, size, size}, x, y);
}

// The threshold that the last writer of the canvas used at (x, y), from the
// state it left behind; empty for a canvas no threshold decided.
std::optional<int> ThresholdOfCanvas(const Program& program, int x, int y) {
  const int height = program.SourceSurface.height();
  const CommandRow* row = FindCommand(program.CanvasCommand);
  if (row == nullptr || row->kind != CommandKind::kMethod || !row->decides_by_threshold) return {};
  // The methods of the matrix store dither with it, tile by tile.
  if (row->writes_matrix_store) {
    return TiledThresholdAt({program.ThresholdMatrix, program.MatrixWidth, program.MatrixHeight}, x,
                            y);
  }
  switch (program.CanvasCommand) {
    case kSupercellSelect3Command:
      return SupercellSelectThreshold(program, kSupercellMatrices3, x, y);
    case kSupercellSelect2Command:
      return SupercellSelectThreshold(program, kSupercellMatrices2, x, y);
    case kWhiteNoiseCommand:
      return WhiteNoiseThresholdAt(x, y, program.SourceSurface.width());
    case kDiagonalTile5Command:
      return DiagonalTileThresholdAt(5, x, y);
    case kDiagonalTile8Command:
      return DiagonalTileThresholdAt(8, x, y);
    case kCombiScreenCommand:
      return CombiScreenThresholdAt(x, y);
    case kModifiedRandomCommand:
      // The field is stored state, so it is used only when it has one value per source pixel;
      // indexing a field of another size would give a wrong threshold or run past its end.
      if (program.ThresholdField.size() != program.SourceSurface.pixel_count()) return {};
      return ModifiedRandomThresholdAt(program.ThresholdField, x, y, height);
    // A threshold method that does not write the matrix store needs its own case above, or its
    // pixels are explained as having no threshold.
    default:
      return {};
  }
}

ChannelBoundsResult BoundsOf(int value, int level_count) {
  const ChannelStepsResult steps = ChannelSteps(level_count);
  return ChannelBounds(value, steps.input_step, steps.output_step);
}

int PositionOf(int value, ChannelBoundsResult bounds, Light light) {
  if (light == Light::kLinear) return LinearPosition(value, bounds.lower, bounds.upper);
  // The -1 loses even to a threshold of 0, since the rule for the upper level is position >=
  // threshold.
  if (value < bounds.lower) return -1;  // as far below as it lies, it keeps the lower level
  // With levels 85 and 170, the value 100 lies at (100 - 85) * 255 / 85 = 45. The division needs
  // upper above lower.
  return ((value - bounds.lower) * 255) / (bounds.upper - bounds.lower);
}

// The settings the press that made the canvas read; the program's own where
// the record holds no press.
ActionRecord::Settings CanvasSettings(const Program& program) {
  const std::vector<ActionRecord::Action>& actions = program.Actions.actions();
  // Searches from the newest action, so the latest press of the command counts. Settings changed
  // since then do not alter the explanation.
  for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
    if (it->kind == ActionRecord::Kind::kPress && it->id == program.CanvasCommand)
      return it->settings;
  }
  return ActionRecord::SettingsOf(program.controls, program.LinearLight, program.Serpentine,
                                  program.Strength);
}

// Doubles as the test for a diffusion canvas: an empty result sends ExplainPixel down the
// threshold path.
std::optional<DiffusionKernel> KernelOfCommand(int id) {
  switch (id) {
    case kFloydSteinbergCommand:
      return DiffusionKernel::kFloydSteinberg;
    case kJarvisJudiceNinkeCommand:
      return DiffusionKernel::kJarvisJudiceNinke;
    case kStuckiCommand:
      return DiffusionKernel::kStucki;
    case kAtkinsonCommand:
      return DiffusionKernel::kAtkinson;
    case kBurkesCommand:
      return DiffusionKernel::kBurkes;
    case kSierraCommand:
      return DiffusionKernel::kSierra;
    case kSierraLiteCommand:
      return DiffusionKernel::kSierraLite;
    default:
      return {};
  }
}

template <typename T, typename F>
std::string Triple(const std::array<T, 3>& values, F text) {
  return text(values[0]) + "," + text(values[1]) + "," + text(values[2]);
}

std::string Number(int v) { return std::to_string(v); }

std::string Range(ChannelBoundsResult bounds) {
  return std::to_string(bounds.lower) + ".." + std::to_string(bounds.upper);
}

std::string ColourText(ColourWord c) {
  return std::to_string(RedOf(c)) + "," + std::to_string(GreenOf(c)) + "," +
         std::to_string(BlueOf(c));
}

std::string BoundsText(const std::optional<int>& threshold, ChannelBoundsResult bounds) {
  if (!threshold) return "none";
  return Range(bounds);
}

constexpr std::array<std::string_view, 3> kChannelNames = {"red", "green", "blue"};

// Channel 0 is the lowest byte, in step with kChannelNames: 0x804020 gives red 32, green 64 and
// blue 128.
int ChannelOf(ColourWord c, std::size_t channel) {
  return static_cast<int>((c >> (8 * channel)) & 0xFF);
}

// Needs e.threshold to be set. A value of 100 between 85 and 170 at threshold 60 reads "red 100
// lies at 45/255 between 85 and 170; threshold 60; 45 < 60, so 85".
std::string ThresholdSentence(const PixelExplanation& e, std::size_t k) {
  const ChannelBoundsResult b = e.bounds[k];
  const int p = e.position[k];
  const int t = *e.threshold;
  // Equality takes the upper level.
  const bool up = p >= t;
  const int level = up ? b.upper : b.lower;
  std::string s = std::string(kChannelNames[k]) + " " + std::to_string(e.decided_value[k]);
  if (e.grey) s += " (the grey value)";
  s += " lies at " + std::to_string(p) + "/255 between " + std::to_string(b.lower) + " and " +
       std::to_string(b.upper);
  if (e.light == Light::kLinear) s += " in linear light";
  s += "; threshold " + std::to_string(t) + "; " + std::to_string(p) + (up ? " ≥ " : " < ") +
       std::to_string(t) + ", so " + std::to_string(level & 0xFF);
  // A level may exceed 255, and its low byte is what gets reported: 256 reads "so 0 (256 kept in 8
  // bits)".
  if ((level & 0xFF) != level) s += " (" + std::to_string(level) + " kept in 8 bits)";
  return s;
}

// Needs e.diffusion to be set. Follows the step in order: source value, error flowed in, value
// wanted, levels around it, level chosen, error passed on.
std::string DiffusionSentence(const PixelExplanation& e, std::size_t k) {
  const DiffusionStep& d = *e.diffusion;
  const ChannelBoundsResult b = d.around[k];
  const int source = ChannelOf(e.source, k);
  std::string s = std::string(kChannelNames[k]) + " " + std::to_string(source);
  // A top other than 255 means the step worked in linear light, where the source value differs
  // from the channel's byte and so is given as well.
  if (d.top != 255) s += " (" + std::to_string(d.value[k]) + "/4095 in linear light)";
  const int inflow = d.inflow[k];
  // The sign becomes a word, so an inflow of -5 reads "less 5".
  s += inflow < 0 ? " less " + std::to_string(-inflow) : " plus " + std::to_string(inflow);
  s += " of error flowed in is " + std::to_string(d.wanted[k]);
  if (b.lower == b.upper) {
    s += ", at the level " + std::to_string(b.lower);
  } else {
    s += ", between " + std::to_string(b.lower) + " and " + std::to_string(b.upper);
  }
  // Decides only the wording; the level printed comes from the trace. A tie counts as nearer the
  // lower level: 150 between 100 and 200 gives 50 <= 50. With equal levels there is nothing to
  // compare, and the phrase is left out.
  const bool lower = d.wanted[k] - b.lower <= b.upper - d.wanted[k];
  if (b.lower != b.upper)
    s += lower ? "; nearer " + std::to_string(b.lower) : "; nearer " + std::to_string(b.upper);
  s += ", so " + std::to_string(d.level[k]) + "; passes on " + std::to_string(d.error[k]);
  return s;
}

}  // namespace

std::optional<PixelExplanation> ExplainPixel(const Program& program, int x, int y) {
  // This cache lasts for one call, so on a diffusion canvas each call builds a tracer anew. To
  // explain many pixels, keep one cache and use the other overload.
  ExplanationCache cache;
  return ExplainPixel(program, x, y, cache);
}

std::optional<PixelExplanation> ExplainPixel(const Program& program, int x, int y,
                                             ExplanationCache& cache) {
  const Surface& source = program.SourceSurface;
  // Besides refusing pixels outside, this returns for an empty source, so Row(0) below is reached
  // only when a row exists.
  if (x < 0 || y < 0 || x >= source.width() || y >= source.height()) return {};
  PixelExplanation result;
  result.x = x;
  result.y = y;
  result.source = source.Pixel(x, y);
  result.canvas = program.CanvasSurface.Pixel(x, y);
  const CommandRow* row = FindCommand(program.CanvasCommand);
  result.method = row == nullptr ? std::string_view("none") : row->cli_name;
  // Without a method behind the canvas, the result holds just the position, the two colours and
  // the name.
  if (row == nullptr || row->kind != CommandKind::kMethod) return result;
  const ActionRecord::Settings settings = CanvasSettings(program);
  result.light = settings.linear_light ? Light::kLinear : Light::kSrgb;
  if (const std::optional<DiffusionKernel> kernel = KernelOfCommand(program.CanvasCommand)) {
    // Holds what the trace depends on. Pixels are not compared: the address of the first row, the
    // size and the number of recorded actions stand in for them. A new setting that affects
    // diffusion must be added here, or an outdated tracer would be reused.
    const ExplanationCache::Key key{source.Row(0).data(),  source.width(),
                                    source.height(),       program.Actions.actions().size(),
                                    program.CanvasCommand, program.LevelCounts,
                                    settings.serpentine,   settings.linear_light};
    if (cache.tracer_ == nullptr || !(cache.key_ == key)) {
      cache.tracer_ =
          std::make_unique<DiffusionTracer>(source, program.LevelCounts,
                                            ErrorDiffusionParams{.kernel = *kernel,
                                                                 .serpentine = settings.serpentine,
                                                                 .linear = settings.linear_light});
      cache.key_ = key;
    }
    result.diffusion = cache.tracer_->Trace(x, y);
    // Returns with the threshold empty, so a result never carries both a trace and a threshold.
    return result;
  }
  result.threshold = ThresholdOfCanvas(program, x, y);
  if (!result.threshold) return result;
  // The monochrome method decides every channel on the grey value.
  result.grey = program.CanvasCommand == kMonochromeDitherCommand;
  // The grey value is worked out from the source colour once; for the monochrome method it
  // replaces all three channel values, but each channel still uses its own level count.
  const int grey_value = GreyLevel(result.source, program.GreenEmphasis);
  const ChannelCounts& counts = program.LevelCounts;
  const std::array<int, 3> level_counts = {counts.red, counts.green, counts.blue};
  for (std::size_t k = 0; k < 3; ++k) {
    const int value = result.grey ? grey_value : ChannelOf(result.source, k);
    result.decided_value[k] = value;
    result.bounds[k] = BoundsOf(value, level_counts[k]);
    result.position[k] = PositionOf(value, result.bounds[k], result.light);
  }
  return result;
}

// The fields up to position are written for every pixel, with "none" where no threshold decided,
// so their order is constant. The diffusion fields follow only when there is a trace; on such a
// canvas the threshold, bounds and position read "none".
std::string ExplanationLine(const PixelExplanation& e) {
  std::string line =
      "x=" + std::to_string(e.x) + " y=" + std::to_string(e.y) + " source=" + ColourText(e.source) +
      " canvas=" + ColourText(e.canvas) + " method=" + std::string(e.method) +
      " threshold=" + (e.threshold ? std::to_string(*e.threshold) : std::string("none")) +
      " red=" + BoundsText(e.threshold, e.bounds[0]) +
      " green=" + BoundsText(e.threshold, e.bounds[1]) +
      " blue=" + BoundsText(e.threshold, e.bounds[2]) +
      " position=" + (e.threshold ? Triple(e.position, Number) : std::string("none"));
  if (e.diffusion) {
    const DiffusionStep& d = *e.diffusion;
    line += " scale=" + std::to_string(d.top) + " inflow=" + Triple(d.inflow, Number) +
            " wanted=" + Triple(d.wanted, Number) + " around=" + Triple(d.around, Range) +
            " error=" + Triple(d.error, Number);
  }
  return line;
}

std::string ExplanationSentence(const PixelExplanation& e) {
  std::string s = "(";
  s += std::to_string(e.x);
  s += ", ";
  s += std::to_string(e.y);
  s += ") ";
  if (e.method != "none") {
    s += e.method;
    s += ": ";
  }
  // Either kind of decision gives three channel sentences joined by ". "; the colours alone are
  // told when there is neither.
  if (e.threshold || e.diffusion) {
    for (std::size_t k = 0; k < 3; ++k) {
      if (k > 0) s += ". ";
      s += e.diffusion ? DiffusionSentence(e, k) : ThresholdSentence(e, k);
    }
    return s;
  }
  s += "source ";
  s += ColourText(e.source);
  s += ", canvas ";
  s += ColourText(e.canvas);
  // "none" is the name ExplainPixel gives when the canvas command has no row in the command table.
  s += e.method == "none" ? ": no method has drawn this canvas"
                          : ": no threshold decided this pixel";
  return s;
}

}  // namespace tramelle
