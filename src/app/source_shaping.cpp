/*
 * Makes a new source or canvas from the old one and installs it in the program. Each change builds
 * its result in a separate surface first, so a refusal returns before the program is touched, and
 * the action is noted only after success. The shaped variants start from the held picture, never
 * from the current source.
 */
#include "app/source_shaping.h"

#include <utility>

#include "app/control_ids.h"
#include "app/dispatch.h"

namespace tramelle {

Status ResizeSource(Program& program, const ResizeRequest& request) {
  StatusOr<Surface> resized = Resize(program.SourceSurface, request);
  if (!resized.ok()) return resized.status();
  program.ReplacePicture(*std::move(resized));
  program.Actions.Resize(request);
  return Status::Ok();
}

Status ScaleCanvas(Program& program, int factor) {
  StatusOr<Surface> scaled = ScaleNearest(program.CanvasSurface, factor);
  if (!scaled.ok()) return scaled.status();
  program.CanvasSurface = *std::move(scaled);
  program.Actions.Scale(factor);
  return Status::Ok();
}

void SourceShaping::Read(Surface picture) {
  read_ = std::move(picture);
  // A resize kept from the previous picture would otherwise be applied to this one at the next
  // tone change.
  resize_.reset();
}

void SourceShaping::ReadAsSource() {
  read_ = Surface();
  resize_.reset();
}

void SourceShaping::Hold(const Surface& source) {
  // Later calls keep the first copy, so an already toned or resized source never replaces it.
  if (read_.pixel_count() == 0) read_ = source;
}

StatusOr<Surface> SourceShaping::SourceOf(const Tone& tone,
                                          const std::optional<ResizeRequest>& resize) const {
  if (Status checked = CheckTone(tone); !checked.ok()) return checked;
  // ApplyTone works in place, so a copy keeps successive tones from compounding on read_.
  Surface toned = read_;
  ApplyTone(tone, toned);
  if (!resize) return toned;
  return Resize(toned, *resize);
}

Status ResizeShapedSource(Program& program, SourceShaping& shaping, const ResizeRequest& request) {
  shaping.Hold(program.SourceSurface);
  // After a resize to a 100-pixel box, one to 400 still resamples the held picture.
  StatusOr<Surface> source = shaping.SourceOf(program.PictureTone, request);
  if (!source.ok()) return source.status();
  program.ReplacePicture(*std::move(source));
  shaping.KeepResize(request);
  program.Actions.Resize(request);
  return Status::Ok();
}

Status SetPictureTone(Program& program, SourceShaping& shaping, const Tone& tone) {
  shaping.Hold(program.SourceSurface);
  StatusOr<Surface> source = shaping.SourceOf(tone, shaping.resize());
  if (!source.ok()) return source.status();
  program.ReplacePicture(*std::move(source));
  program.PictureTone = tone;
  program.Actions.ToneChange(tone);
  return Status::Ok();
}

Status RenderAdjusted(Program& program, SourceShaping& shaping, const Tone& tone, double strength,
                      int command) {
  // An equal tone skips the rebuild, leaving source and canvas as they are.
  if (tone != program.PictureTone) {
    if (Status toned = SetPictureTone(program, shaping, tone); !toned.ok()) return toned;
  }
  program.Strength = strength;
  if (command == 0) return Status::Ok();
  return OnCommand(program, command, kButtonClicked);
}

}  // namespace tramelle
