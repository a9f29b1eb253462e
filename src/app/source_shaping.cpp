#include "app/source_shaping.h"

#include <utility>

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
  resize_.reset();
}

StatusOr<Surface> SourceShaping::SourceOf(const Tone& tone,
                                          const std::optional<ResizeRequest>& resize) const {
  if (Status checked = CheckTone(tone); !checked.ok()) return checked;
  Surface toned = read_;
  ApplyTone(tone, toned);
  if (!resize) return toned;
  return Resize(toned, *resize);
}

Status ResizeShapedSource(Program& program, SourceShaping& shaping, const ResizeRequest& request) {
  StatusOr<Surface> source = shaping.SourceOf(program.PictureTone, request);
  if (!source.ok()) return source.status();
  program.ReplacePicture(*std::move(source));
  shaping.KeepResize(request);
  program.Actions.Resize(request);
  return Status::Ok();
}

Status SetPictureTone(Program& program, const SourceShaping& shaping, const Tone& tone) {
  StatusOr<Surface> source = shaping.SourceOf(tone, shaping.resize());
  if (!source.ok()) return source.status();
  program.ReplacePicture(*std::move(source));
  program.PictureTone = tone;
  program.Actions.ToneChange(tone);
  return Status::Ok();
}

}  // namespace tramelle
