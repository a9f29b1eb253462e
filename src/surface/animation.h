// An animation: pictures of one size shown in turn, each for its delay.
//
// A still picture is an animation of one frame. The loop count is what the
// file says: how many times the frames are played, 0 for ever; none when the
// file says nothing (a GIF without a loop extension, which is played once).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "surface/surface.h"

namespace tramelle {

struct AnimationFrame {
  Surface picture;
  int delay_ms = 0;  // how long the frame is shown
  friend bool operator==(const AnimationFrame&, const AnimationFrame&) = default;
};

struct Animation {
  std::vector<AnimationFrame> frames;
  std::optional<int> loop_count;
  friend bool operator==(const Animation&, const Animation&) = default;
};

// The most frames an animation may have, whatever their size; the pixels
// of all frames together are held within the picture limits' max_pixels.
inline constexpr int kMaxAnimationFrames = 10000;

// The longest delay either format can state: a GIF's in hundredths of a
// second, 65535 of them.
inline constexpr int kMaxFrameDelayMs = 655350;

}  // namespace tramelle
