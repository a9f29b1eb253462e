// Everything a command may change in a program, to compare before and after.
#pragma once

#include "app/program.h"
#include "matrix/level_counts.h"
#include "matrix/matrix_store.h"
#include "surface/surface.h"

namespace tramelle::testing {

// The members are values, not references, so a snapshot keeps the state of the moment it was taken
// while the program goes on changing.
struct ProgramSnapshot {
  explicit ProgramSnapshot(const Program& p)
      : canvas(p.CanvasSurface),
        source(p.SourceSurface),
        index(p.IndexMatrix),
        thresholds(p.ThresholdMatrix),
        width(p.MatrixWidth),
        height(p.MatrixHeight),
        counts(p.LevelCounts),
        green_emphasis(p.GreenEmphasis),
        custom_values(p.CustomMatrix.values),
        custom_thresholds(p.CustomMatrix.thresholds),
        custom_width(p.CustomMatrix.width),
        custom_height(p.CustomMatrix.height),
        linear_light(p.LinearLight) {}
  // The defaulted comparison covers each member, so a new one is compared without a change here.
  // It still needs its line in the constructor, or an int would be left uninitialised.
  friend bool operator==(const ProgramSnapshot&, const ProgramSnapshot&) = default;

  Surface canvas, source;
  Matrix64 index, thresholds;
  int width, height;
  ChannelCounts counts;
  int green_emphasis;
  Matrix64 custom_values, custom_thresholds;
  int custom_width, custom_height;
  bool linear_light;
};

}  // namespace tramelle::testing
