/*
 * Splits an animation into the picture handed to the program and the frames kept here, then lends
 * each kept frame to the program by swapping it in, so a step that knows one source and one canvas
 * serves them all. In the delays and the pointer lists, index 0 is the program's frame and index k
 * + 1 is others_[k].
 */
#include "app/animation_frames.h"

#include <utility>

namespace tramelle {

AnimationFrames::AnimationFrames(Animation animation) : loop_count_(animation.loop_count) {
  for (std::size_t k = 0; k < animation.frames.size(); ++k) {
    AnimationFrame& frame = animation.frames[k];
    delays_ms_.push_back(frame.delay_ms);
    if (k == 0) {
      first_ = std::move(frame.picture);
      continue;
    }
    Frame& other = others_.emplace_back();
    // Sized before the move below, after which frame.picture can no longer be relied on for its
    // width and height.
    other.canvas = Surface(frame.picture.width(), frame.picture.height());
    other.source = std::move(frame.picture);
  }
}

Surface AnimationFrames::TakeFirstPicture() { return std::exchange(first_, Surface()); }

void AnimationFrames::Swap(Program& program, Frame& frame) {
  std::swap(program.SourceSurface, frame.source);
  std::swap(program.CanvasSurface, frame.canvas);
  std::swap(program.ThresholdField, frame.field);
}

Status AnimationFrames::ForEachFrame(Program& program,
                                     const std::function<Status(bool first)>& step) {
  const RandomSource start = program.Random;
  if (Status status = step(true); !status.ok()) return status;
  // What the first frame's run leaves is what the program keeps.
  const RandomSource after = program.Random;
  const ActionRecord actions = program.Actions;
  const int canvas_command = program.CanvasCommand;
  Status status = Status::Ok();
  for (Frame& frame : others_) {
    Swap(program, frame);
    program.Random = start;
    status = step(false);
    // Swapped back before the status is tested, so a failing step also leaves the program with its
    // own frame.
    Swap(program, frame);
    if (!status.ok()) break;
  }
  // A step that records a press does so on every frame; with three frames, this keeps one entry
  // instead of three.
  program.Random = after;
  program.Actions = actions;
  program.CanvasCommand = canvas_command;
  return status;
}

std::vector<const Surface*> AnimationFrames::Sources(const Program& program) const {
  std::vector<const Surface*> sources{&program.SourceSurface};
  for (const Frame& frame : others_) sources.push_back(&frame.source);
  return sources;
}

std::vector<const Surface*> AnimationFrames::Canvases(const Program& program) const {
  std::vector<const Surface*> canvases{&program.CanvasSurface};
  for (const Frame& frame : others_) canvases.push_back(&frame.canvas);
  return canvases;
}

Animation AnimationFrames::Canvas(const Program& program) const {
  Animation animation;
  animation.loop_count = loop_count_;
  const std::vector<const Surface*> canvases = Canvases(program);
  for (std::size_t k = 0; k < canvases.size(); ++k) {
    // A default-made object has no delays, yet Canvases still lists the program's canvas, which
    // then gets delay 0.
    animation.frames.push_back({*canvases[k], k < delays_ms_.size() ? delays_ms_[k] : 0});
  }
  return animation;
}

}  // namespace tramelle
