// The size and tone of the source, as the command line's --resize, --scale
// and --brightness, --contrast, --gamma, --saturation make them, for every
// front end.
//
// A command line applies its tone to every picture as it is read and then
// resizes the source where a --resize stands. The window keeps the picture
// as read and at most one resize of it, so that it can make the source again
// when the tone changes (the tone before the resize, as on the command line)
// and so that resizing again starts from the picture as read instead of
// resampling twice.
#pragma once

#include <optional>

#include "app/program.h"
#include "base/status.h"
#include "base/status_or.h"
#include "surface/resize.h"
#include "surface/surface.h"
#include "surface/tone.h"

namespace tramelle {

// --resize: the source fitted into the request's box; the canvas becomes
// white at the new size. A refusal changes nothing.
Status ResizeSource(Program& program, const ResizeRequest& request);

// --scale: every canvas pixel becomes a factor x factor block; the source
// keeps its size. A refusal changes nothing.
Status ScaleCanvas(Program& program, int factor);

// A picture as read is held only while the source differs from it, so that
// a picture opened as it is takes no second copy until its tone or size
// changes.
class SourceShaping {
 public:
  SourceShaping() = default;  // the source is the picture as read
  explicit SourceShaping(Surface read) : read_(std::move(read)) {}

  // A new picture as read, before any tone; it has no resize yet.
  void Read(Surface picture);
  // A new picture that became the source as it was read: nothing is held.
  void ReadAsSource();
  // Holds a copy of `source` as the picture as read unless one is held:
  // what must happen before the source changes while nothing is held.
  void Hold(const Surface& source);

  // The picture as read; empty while nothing is held.
  const Surface& read() const { return read_; }
  const std::optional<ResizeRequest>& resize() const { return resize_; }

  // The source the picture as read gives under `tone` and `resize`.
  StatusOr<Surface> SourceOf(const Tone& tone, const std::optional<ResizeRequest>& resize) const;
  void KeepResize(const ResizeRequest& request) { resize_ = request; }

 private:
  Surface read_;
  std::optional<ResizeRequest> resize_;
};

// The shaping's picture under the program's tone, resized as `request`
// asks, becomes the source; the canvas becomes white at its size. The
// request takes the place of any resize before it. A refusal changes
// nothing.
// Without a picture held, the source is held as the picture as read first.
Status ResizeShapedSource(Program& program, SourceShaping& shaping, const ResizeRequest& request);

// The program's tone becomes `tone`, and the shaping's picture under it
// (with its resize) the source; the canvas becomes white. A tone out of its
// ranges is refused and changes nothing. Without a picture held, the source
// is held as the picture as read first.
Status SetPictureTone(Program& program, SourceShaping& shaping, const Tone& tone);

// A preview of a tone and strength: on `program`, a copy of the program the
// user works on, the shaping's picture under `tone` becomes the source (made
// again only when the tone differs from the copy's), the strength the
// copy's, and command `command` (0: none) renders it again.
Status RenderAdjusted(Program& program, SourceShaping& shaping, const Tone& tone, double strength,
                      int command);

}  // namespace tramelle
