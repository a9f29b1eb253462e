// Why a pixel of the canvas is what it is: the colours on both surfaces, the
// command that last wrote the canvas and, for a method that decides by a
// threshold, the threshold, the two levels each channel was decided between
// and the position compared with the threshold; for error diffusion, the
// value after the errors that flowed in, the levels around it and the error
// passed on (worked out again by a plain pass, app/diffusion_trace.h).
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/diffusion_trace.h"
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
  // The light the canvas was decided in.
  Light light = Light::kSrgb;
  // Whether every channel was decided on the pixel's grey value (the
  // monochrome method), which `decided_value` then holds three times.
  bool grey = false;
  // The threshold 0..255 and, red, green and blue, the signed unclamped
  // levels and the position; empty where no threshold decided the pixel.
  std::optional<int> threshold;
  std::array<ChannelBoundsResult, 3> bounds{};
  // Where the decided value lies between its levels, as the engines compare
  // it: ((v - lower) * 255) / (upper - lower) on the sRGB values, or
  // LinearPosition in linear light. The upper level is taken exactly where
  // position >= threshold. -1 for a value below its lower level (the bands
  // that reach past their level), which always keeps the lower.
  std::array<int, 3> position{};
  // The value each channel was decided on: the source channel, or the grey
  // value for the monochrome method.
  std::array<int, 3> decided_value{};
  // For error diffusion, the pixel's step of the diffusion.
  std::optional<DiffusionStep> diffusion;
};

// The explanation of pixel (x, y); empty outside the picture.
std::optional<PixelExplanation> ExplainPixel(const Program& program, int x, int y);

// What explaining one pixel after another of the same canvas reuses: the
// diffusion's checkpoints (DiffusionTracer), so that a pixel of error
// diffusion costs a few rows and not the whole picture above it. It knows
// its canvas by the source's pixels, size, the levels, the settings of the
// press and the number of recorded actions, and starts over when one
// changes; a picture replaced without a recorded action needs Clear().
class ExplanationCache {
 public:
  void Clear() { tracer_.reset(); }

 private:
  friend std::optional<PixelExplanation> ExplainPixel(const Program&, int, int, ExplanationCache&);
  struct Key {
    const ColourWord* pixels;
    int width;
    int height;
    std::size_t actions;
    int command;
    ChannelCounts counts;
    bool serpentine;
    bool linear;
    friend bool operator==(const Key&, const Key&) = default;
  };
  Key key_{};
  std::unique_ptr<DiffusionTracer> tracer_;
};

// The same as above, through `cache`: the window's choice, which explains
// the pixel under the pointer or the cursor at every move.
std::optional<PixelExplanation> ExplainPixel(const Program& program, int x, int y,
                                             ExplanationCache& cache);

// One line, "x=X y=Y source=R,G,B canvas=R,G,B method=NAME threshold=T
// red=L..U green=L..U blue=L..U position=PR,PG,PB", with "none" for T,
// every L..U and the positions where no threshold decided. Error diffusion
// adds " scale=S inflow=FR,FG,FB wanted=WR,WG,WB around=L..U,L..U,L..U
// error=ER,EG,EB": the scale the diffusion works on (255, or 4095 in linear
// light), the whole part of the errors that flowed in, the value they make
// (clamped to 0..S), the two levels of the channel's set around it on that
// scale (the lower taken where it is at least as near), and the error the
// pixel passes on (wanted less the level taken).
std::string ExplanationLine(const PixelExplanation& explanation);

// The same facts in English words, one sentence a channel, as a learner
// reads them: "red 50 lies at 150/255 between 0 and 85; threshold 141;
// 150 ≥ 141, so 85".
std::string ExplanationSentence(const PixelExplanation& explanation);

}  // namespace tramelle
