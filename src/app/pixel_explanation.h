// Why a pixel of the canvas is what it is: the colours on both surfaces, the
// command that last wrote the canvas, the threshold that decided the pixel
// and the two levels each channel was decided between.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "app/program.h"
#include "matrix/quantizer.h"
#include "surface/surface.h"

namespace tramelle {

struct PixelExplanation {
  int x = 0;
  int y = 0;
  ColourWord source = 0;
  ColourWord canvas = 0;
  // The command-line name of the command that wrote the canvas, "none" for
  // a canvas no command wrote.
  std::string_view method;
  // The threshold 0..255 and, red, green and blue, the signed unclamped
  // levels; empty where no threshold decided the pixel.
  std::optional<int> threshold;
  std::array<ChannelBoundsResult, 3> bounds{};
};

// The explanation of pixel (x, y); empty outside the picture.
std::optional<PixelExplanation> ExplainPixel(const Program& program, int x, int y);

// One line, "x=X y=Y source=R,G,B canvas=R,G,B method=NAME threshold=T
// red=L..U green=L..U blue=L..U", with "none" for T and every L..U where no
// threshold decided.
std::string ExplanationLine(const PixelExplanation& explanation);

}  // namespace tramelle
