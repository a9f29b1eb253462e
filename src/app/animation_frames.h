// The frames of an animation beside the program, which holds the first.
//
// Every frame is dithered by the same steps: a step that works on the
// picture or the canvas runs on the program's own frame, then on each other
// frame swapped in its place (source, canvas and the modified-random
// field), each from the random state the first frame started from, so
// that every frame meets the same thresholds at the same place and still
// areas stay still. The settings, the palette and the matrices are the
// program's, the same for every frame.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "app/program.h"
#include "base/status.h"
#include "surface/animation.h"

namespace tramelle {

class AnimationFrames {
 public:
  AnimationFrames() = default;
  // Frame 0 of `animation` goes to the program through ReplacePicture or a
  // fresh Program; the others stay here.
  explicit AnimationFrames(Animation animation);

  // Whether there are frames beside the program's: an animation of more
  // than one frame.
  bool animated() const { return !others_.empty(); }
  int frame_count() const { return static_cast<int>(others_.size()) + 1; }

  // Takes frame 0's picture, once.
  Surface TakeFirstPicture();

  // Runs `step(first)` on every frame, the program's first (first true);
  // the first failure ends it with that frame back in the program.
  Status ForEachFrame(Program& program, const std::function<Status(bool first)>& step);

  // Every frame's source and canvas, the program's first.
  std::vector<const Surface*> Sources(const Program& program) const;
  std::vector<const Surface*> Canvases(const Program& program) const;

  // The dithered animation: each frame's canvas with its delay.
  Animation Canvas(const Program& program) const;

 private:
  struct Frame {
    Surface source;
    Surface canvas;
    std::vector<std::int32_t> field;
  };
  static void Swap(Program& program, Frame& frame);

  Surface first_;
  std::vector<Frame> others_;
  std::vector<int> delays_ms_;
  std::optional<int> loop_count_;
};

}  // namespace tramelle
