/*
 * Turns the core's explanation of one canvas pixel into English lines and into numbers per
 * channel. StepsOf copies the explanation and, when a threshold decided the pixel, fills the three
 * channel steps; StepsText then words them, or hands a diffusion pixel to DiffusionLines.
 * ThresholdOrigin and ThresholdTile read the canvas command and the matrix size from the Program,
 * so the text fits only while that Program still describes the render the explanation came from.
 */
#include "app/qt/pixelsteps.h"

#include <QStringList>

#include "app/command_table.h"
#include "app/control_ids.h"
#include "app/diffusion_trace.h"
#include "app/program.h"
#include "app/qt/helptexts.h"

namespace tramelle {
namespace {

// Indexed by channel number, in the same order as ChannelsOf and the per-channel arrays.
constexpr std::array<const char*, 3> kChannelNames = {"red", "green", "blue"};

std::array<int, 3> ChannelsOf(ColourWord c) { return {RedOf(c), GreenOf(c), BlueOf(c)}; }

QString ColourText(ColourWord c) {
  return QStringLiteral("%1,%2,%3").arg(RedOf(c)).arg(GreenOf(c)).arg(BlueOf(c));
}

// The steps of error diffusion for one pixel, from the core's trace: the
// shares that flowed in, per channel the value they make, its levels, the
// level taken and the error passed on, and where that error goes.
QStringList DiffusionLines(const PixelExplanation& facts) {
  // Dereferenced unchecked: the caller must have seen that diffusion is set, as StepsText does.
  const DiffusionStep& d = *facts.diffusion;
  QStringList lines;
  // A top of 255 adds nothing; any other is named in the first sentence, so the reader can place
  // the numbers that follow.
  const QString scale =
      d.top == 255 ? QString() : QStringLiteral(" (on the linear-light scale 0..%1)").arg(d.top);
  lines << QStringLiteral(
               "Error diffusion: no threshold; the pixel takes the level nearest to its "
               "value plus the errors that flowed in%1.")
               .arg(scale);
  lines << QString() << QStringLiteral("Errors that flowed in (weights out of %1):").arg(d.divisor);
  if (d.shares.empty()) lines << QStringLiteral("  none: no earlier neighbour passes on to it");
  for (const DiffusionShare& share : d.shares) {
    lines << QStringLiteral("  from (%1, %2), weight %3/%4: error %5,%6,%7")
                 .arg(share.from_x)
                 .arg(share.from_y)
                 .arg(share.weight)
                 .arg(d.divisor)
                 .arg(share.error[0])
                 .arg(share.error[1])
                 .arg(share.error[2]);
  }
  for (std::size_t c = 0; c < 3; ++c) {
    QString name = QLatin1String(kChannelNames[c]);
    name[0] = name[0].toUpper();
    const ChannelBoundsResult around = d.around[c];
    lines << QString() << name;
    lines << QStringLiteral("  source value    %1").arg(d.value[c]);
    lines << QStringLiteral("  error in        %1 (%2/%3 with %4 carried on)")
                 .arg(d.inflow[c])
                 .arg(d.sum[c])
                 .arg(d.divisor)
                 .arg(d.carried[c]);
    lines << QStringLiteral("  value with it   %1").arg(d.wanted[c]);
    // Equal bounds leave one level to name, so the wording changes to the singular.
    lines << (around.lower == around.upper
                  ? QStringLiteral("  its level       %1").arg(around.lower)
                  : QStringLiteral("  its two levels  %1 and %2")
                        .arg(around.lower)
                        .arg(around.upper));
    lines << QStringLiteral("  result          the nearer level: %1").arg(d.level[c]);
    lines << QStringLiteral("  error passed on %1").arg(d.error[c]);
  }
  lines << QString() << QStringLiteral("Its error goes on to:");
  if (d.passes.empty()) lines << QStringLiteral("  no neighbour inside the picture");
  for (const DiffusionPass& pass : d.passes)
    lines << QStringLiteral("  (%1, %2), weight %3/%4")
                 .arg(pass.to_x)
                 .arg(pass.to_y)
                 .arg(pass.weight)
                 .arg(d.divisor);
  return lines;
}

// Where the threshold of pixel (x, y) comes from, for each method that has one.
QString ThresholdOrigin(const Program& program, int x, int y) {
  const int id = program.CanvasCommand;
  const CommandRow* row = FindCommand(id);
  // Methods that fill the matrix store are handled first, and their width and height may differ.
  // With a matrix 8 wide and 4 high, pixel (19, 5) reads cell (19 % 8, 5 % 4) = (3, 1).
  if (row != nullptr && row->writes_matrix_store) {
    return QStringLiteral("cell (%1, %2) of the %3×%4 threshold matrix, laid tile by tile")
        .arg(x % program.MatrixWidth)
        .arg(y % program.MatrixHeight)
        .arg(program.MatrixWidth)
        .arg(program.MatrixHeight);
  }
  switch (id) {
    case kSupercellSelect3Command:
    case kSupercellSelect2Command:
      // These tiles are square, so the width serves both axes; the marker %3 occurs twice and one
      // arg call fills both. With width 3, pixel (7, 5) is cell (1, 2) of tile (2, 1).
      return QStringLiteral(
                 "cell (%1, %2) of the %3×%3 matrix drawn at random for tile (%4, %5) among "
                 "the built-in candidates")
          .arg(x % program.MatrixWidth)
          .arg(y % program.MatrixWidth)
          .arg(program.MatrixWidth)
          .arg(x / program.MatrixWidth)
          .arg(y / program.MatrixWidth);
    case kWhiteNoiseCommand:
      return QStringLiteral("a random number drawn for this pixel alone (10..244)");
    case kDiagonalTile5Command:
    case kDiagonalTile8Command:
      return QStringLiteral(
          "the diagonal ramp: along a row the threshold climbs in equal steps and starts "
          "again, each row shifted three pixels to the right");
    case kCombiScreenCommand:
      // Pixel (47, 13) is at (7, 3): 47 - 2 * 20 and 13 - 2 * 5.
      return QStringLiteral(
                 "the supercell screen of 20 levels, which repeats every 20 pixels and 5 rows; "
                 "this pixel is at (%1, %2) of it")
          .arg(x % 20)
          .arg(y % 5);
    case kModifiedRandomCommand:
      return QStringLiteral(
          "the smoothed random field: white noise in which each value pushed half its "
          "distance from 128 onto its right and lower neighbours, then squeezed into 12..223");
    default:
      return {};
  }
}

}  // namespace

PixelSteps StepsOf(const Program& program, const PixelExplanation& explanation) {
  const PixelExplanation* facts = &explanation;
  PixelSteps steps;
  steps.facts = explanation;
  const int size = program.MatrixWidth;
  // StepsText reads an empty method as a canvas not yet rendered, which command 0 stands for.
  steps.method = program.CanvasCommand == 0 ? QString() : MethodTitle(program.CanvasCommand, size);
  // Without a threshold the channel steps stay zero and mean nothing; StepsText checks the same
  // field before it reads them.
  if (!facts->threshold) return steps;
  const std::array<int, 3> canvas = ChannelsOf(facts->canvas);
  for (std::size_t c = 0; c < 3; ++c) {
    ChannelStep& step = steps.channels[c];
    step.value = facts->decided_value[c];
    step.lower = facts->bounds[c].lower;
    step.upper = facts->bounds[c].upper;
    step.position = facts->position[c];
    // Taken from the canvas itself, not worked out again from the position and the threshold.
    step.result = canvas[c];
  }
  return steps;
}

QString LearnerSentence(const PixelSteps& steps) {
  // Reads only the stored facts, so it doesn't depend on the channel steps being filled.
  return QString::fromStdString(ExplanationSentence(steps.facts));
}

QString StepsText(const PixelSteps& steps, const Program& program) {
  const PixelExplanation& facts = steps.facts;
  QStringList lines;
  lines << QStringLiteral("Pixel (%1, %2)").arg(facts.x).arg(facts.y);
  lines << QStringLiteral("Source %1, canvas %2")
               .arg(ColourText(facts.source), ColourText(facts.canvas));
  if (steps.method.isEmpty()) {
    lines << QString() << QStringLiteral("No method has rendered the canvas yet.");
    return lines.join('\n');
  }
  lines << QStringLiteral("Method: %1").arg(steps.method);
  // This early return is what lets the code below dereference the threshold and use the channel
  // steps, which StepsOf fills under the same condition.
  if (!facts.threshold) {
    lines << QString();
    if (facts.diffusion) {
      lines << DiffusionLines(facts);
    } else {
      lines << QStringLiteral("This command shows the picture as it is; no threshold decided.");
    }
    return lines.join('\n');
  }
  lines << QStringLiteral("Threshold %1: %2")
               .arg(*facts.threshold)
               .arg(ThresholdOrigin(program, facts.x, facts.y));
  if (facts.grey) lines << QStringLiteral("Every channel reads the pixel's grey value.");
  if (facts.light == Light::kLinear)
    lines << QStringLiteral("Positions are in linear light (the brightness the eye adds up).");
  for (std::size_t c = 0; c < 3; ++c) {
    const ChannelStep& s = steps.channels[c];
    // A position equal to the threshold takes the upper level: at threshold 141, position 141
    // gives the upper and 140 the lower.
    const bool upper = s.position >= *facts.threshold;
    QString name = QLatin1String(kChannelNames[c]);
    name[0] = name[0].toUpper();
    lines << QString() << name;
    lines << QStringLiteral("  source value    %1").arg(s.value);
    lines << QStringLiteral("  its two levels  %1 and %2").arg(s.lower).arg(s.upper);
    lines << QStringLiteral("  its position    %1 of 255 between them").arg(s.position);
    lines << QStringLiteral("  threshold       %1").arg(*facts.threshold);
    lines << QStringLiteral("  result          %1 %2 %3, so the %4 level: %5")
                 .arg(s.position)
                 .arg(upper ? QStringLiteral("≥") : QStringLiteral("<"))
                 .arg(*facts.threshold)
                 .arg(upper ? QStringLiteral("upper") : QStringLiteral("lower"))
                 .arg(s.result);
  }
  return lines.join('\n');
}

std::optional<QSize> ThresholdTile(const Program& program) {
  const CommandRow* row = FindCommand(program.CanvasCommand);
  // An unknown command, one that is no method and a method without a threshold all give an empty
  // result, which callers must tell from 1 x 1.
  if (row == nullptr || row->kind != CommandKind::kMethod || !row->decides_by_threshold) return {};
  if (row->writes_matrix_store) return QSize(program.MatrixWidth, program.MatrixHeight);
  switch (program.CanvasCommand) {
    case kSupercellSelect3Command:
    case kSupercellSelect2Command:
      // The matrix is drawn for each tile, so this is the grid the tiles lie on, not a repeat of
      // the same thresholds.
      return QSize(program.MatrixWidth, program.MatrixWidth);
    case kDiagonalTile5Command:
      // The ramp shifts three pixels per row, so with a period of 5 the rows come round after
      // five: 5 * 3 = 15, a multiple of 5. The period of 8 comes round after 8 * 3 = 24.
      return QSize(5, 5);
    case kDiagonalTile8Command:
      return QSize(8, 8);
    case kCombiScreenCommand:
      // Must agree with the 20 and 5 by which ThresholdOrigin takes its remainders.
      return QSize(20, 5);
    default:
      return QSize(1, 1);
  }
}

}  // namespace tramelle
