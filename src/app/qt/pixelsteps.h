// The steps by which one canvas pixel became what it is, as the lens and the
// status bar tell them in English: for each channel the value the method
// read, its two levels, where it stands between them, the threshold and the
// level taken. Everything comes from the core's explanation of the pixel
// (ExplainPixel); the window only words it.
#pragma once

#include <QPoint>
#include <QSize>
#include <QString>
#include <array>
#include <optional>

#include "app/pixel_explanation.h"

namespace tramelle {

struct Program;

struct ChannelStep {
  int value = 0;  // the value the method read: the channel, or the grey value
  int lower = 0;  // the two levels around it (may lie outside 0..255)
  int upper = 0;
  int position = 0;  // the value's place between them, compared with the threshold
  int result = 0;    // the canvas channel
};

struct PixelSteps {
  PixelExplanation facts;
  QString method;  // the method as the literature names it, with its button
  // Red, green and blue; filled where a threshold decided the pixel.
  std::array<ChannelStep, 3> channels{};
};

// The steps of the pixel that `facts` explains.
PixelSteps StepsOf(const Program& program, const PixelExplanation& facts);

// One line for the status bar, the core's sentence: "red 50 lies at 150/255
// between 0 and 85; threshold 141; 150 ≥ 141, so 85", channel by channel.
QString LearnerSentence(const PixelSteps& steps);

// The lens's side panel: the pixel, the method, where its threshold comes
// from and, per channel, source value → two levels → position → threshold →
// result; for error diffusion the errors that flowed in, from which
// neighbours with which weights, and the error passed on.
QString StepsText(const PixelSteps& steps, const Program& program);

// The tile the canvas's method repeats, which the lens outlines and Shift
// and an arrow key step by; 1 x 1 for a method whose thresholds do not
// repeat, empty where none decided the pixels.
std::optional<QSize> ThresholdTile(const Program& program);

}  // namespace tramelle
