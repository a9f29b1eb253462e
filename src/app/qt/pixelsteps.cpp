#include "app/qt/pixelsteps.h"

#include <QStringList>

#include "app/command_table.h"
#include "app/control_ids.h"
#include "app/program.h"
#include "app/qt/helptexts.h"
#include "matrix/quantizer.h"
#include "surface/grey.h"

namespace tramelle {
namespace {

constexpr std::array<const char*, 3> kChannelNames = {"red", "green", "blue"};

// Where `value` stands between its levels, as the engines compare it with
// the threshold: 0..255 on the sRGB codes, or the linear-light position.
// This is the one piece the explanation does not carry yet.
int PositionBetween(int value, int lower, int upper, bool linear) {
  if (linear) return LinearPosition(value, lower, upper);
  return ((value - lower) * 255) / (upper - lower);
}

std::array<int, 3> ChannelsOf(ColourWord c) { return {RedOf(c), GreenOf(c), BlueOf(c)}; }

QString ColourText(ColourWord c) {
  return QStringLiteral("%1,%2,%3").arg(RedOf(c)).arg(GreenOf(c)).arg(BlueOf(c));
}

bool IsErrorDiffusion(const CommandRow* row) {
  return row != nullptr && row->kind == CommandKind::kMethod && !row->decides_by_threshold;
}

// Where the threshold of pixel (x, y) comes from, for each method that has one.
QString ThresholdOrigin(const Program& program, int x, int y) {
  const int id = program.CanvasCommand;
  const CommandRow* row = FindCommand(id);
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
  steps.method = program.CanvasCommand == 0 ? QString() : MethodTitle(program.CanvasCommand, size);
  if (!facts->threshold) return steps;
  const bool grey = program.CanvasCommand == kMonochromeDitherCommand;
  const int grey_value = GreyLevel(facts->source, program.GreenEmphasis);
  const std::array<int, 3> source = ChannelsOf(facts->source);
  const std::array<int, 3> canvas = ChannelsOf(facts->canvas);
  for (std::size_t c = 0; c < 3; ++c) {
    ChannelStep& step = steps.channels[c];
    step.value = grey ? grey_value : source[c];
    step.lower = facts->bounds[c].lower;
    step.upper = facts->bounds[c].upper;
    step.position = PositionBetween(step.value, step.lower, step.upper, program.LinearLight);
    step.result = canvas[c];
  }
  return steps;
}

QString LearnerSentence(const PixelSteps& steps) {
  const PixelExplanation& facts = steps.facts;
  const QString at = QStringLiteral("(%1, %2): ").arg(facts.x).arg(facts.y);
  if (steps.method.isEmpty()) {
    return at + QStringLiteral("source %1, canvas %2; no method has rendered the canvas yet")
                    .arg(ColourText(facts.source), ColourText(facts.canvas));
  }
  if (!facts.threshold) {
    return at + QStringLiteral("source %1 became %2 by %3, which decides by no threshold")
                    .arg(ColourText(facts.source), ColourText(facts.canvas), steps.method);
  }
  QStringList parts;
  for (std::size_t c = 0; c < 3; ++c) {
    const ChannelStep& s = steps.channels[c];
    const bool upper = s.position >= *facts.threshold;
    parts << QStringLiteral("%1 %2 lies at %3/255 between %4 and %5; threshold %6; %3 %7 %6, so %8")
                 .arg(QLatin1String(kChannelNames[c]))
                 .arg(s.value)
                 .arg(s.position)
                 .arg(s.lower)
                 .arg(s.upper)
                 .arg(*facts.threshold)
                 .arg(upper ? QStringLiteral("≥") : QStringLiteral("<"))
                 .arg(s.result);
  }
  return at + parts.join(QStringLiteral(" · "));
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
  const CommandRow* row = FindCommand(program.CanvasCommand);
  if (!facts.threshold) {
    lines << QString();
    if (IsErrorDiffusion(row)) {
      lines << QStringLiteral(
          "Error diffusion decides no pixel by a threshold. Row by row, each pixel adds the "
          "errors its already decided neighbours passed on to it, takes the level nearest to "
          "that sum, and passes the difference on to the neighbours not yet decided, each its "
          "share by the kernel's weights.");
    } else {
      lines << QStringLiteral("This command shows the picture as it is; no threshold decided.");
    }
    return lines.join('\n');
  }
  lines << QStringLiteral("Threshold %1: %2")
               .arg(*facts.threshold)
               .arg(ThresholdOrigin(program, facts.x, facts.y));
  if (program.CanvasCommand == kMonochromeDitherCommand)
    lines << QStringLiteral("Every channel reads the pixel's grey value.");
  if (program.LinearLight)
    lines << QStringLiteral("Positions are in linear light (the brightness the eye adds up).");
  for (std::size_t c = 0; c < 3; ++c) {
    const ChannelStep& s = steps.channels[c];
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
  if (row == nullptr || row->kind != CommandKind::kMethod || !row->decides_by_threshold) return {};
  if (row->writes_matrix_store) return QSize(program.MatrixWidth, program.MatrixHeight);
  switch (program.CanvasCommand) {
    case kSupercellSelect3Command:
    case kSupercellSelect2Command:
      return QSize(program.MatrixWidth, program.MatrixWidth);
    case kDiagonalTile5Command:
      return QSize(5, 5);
    case kDiagonalTile8Command:
      return QSize(8, 8);
    case kCombiScreenCommand:
      return QSize(20, 5);
    default:
      return QSize(1, 1);
  }
}

bool MatrixStoreMadeTheCanvas(const Program& program) {
  const CommandRow* row = FindCommand(program.CanvasCommand);
  return row != nullptr && row->writes_matrix_store;
}

}  // namespace tramelle
