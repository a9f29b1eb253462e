/*
 * Runs a list of steps front to back over one row reader, one band renderer and one scale factor,
 * which the steps replace or multiply as they come. Nothing is rendered before the save step,
 * where StreamSave joins reader, renderer and writer and repeats the work for as many passes as
 * the save asks for. The list must be one that IsStreamingRun accepts: the first step is taken as
 * a picture without asking, and the save dereferences the renderer that an earlier press must have
 * made.
 */
#include "cli/stream_run.h"

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <variant>

#include "app/band_commands.h"
#include "app/canvas_colours.h"
#include "app/palette_program.h"
#include "app/row_pump.h"
#include "app/shaped_rows.h"
#include "base/messages.h"
#include "cli/run.h"
#include "picture/row_reader.h"
#include "picture/row_writer.h"

namespace tramelle::cli {
namespace {

// Used both when the picture fails to open and when its rows fail during the save, so either way
// the user reads the same message about the picture.
Status CannotReadPicture(const std::string& picture_path, const Status& reason) {
  return Status::Error("cannot read picture " + Quoted(picture_path) + ": " + reason.english());
}

// Saves the rows of `reader`, rendered by `renderer` and enlarged by
// `scale`, to `save_path`.
Status StreamSave(const std::string& picture_path, RowReader& reader, RowBandRenderer& renderer,
                  int scale, const std::string& save_path, const RowSaveOptions& options,
                  const StreamHooks& hooks) {
  // Outlives the single pass: SaveRowsSafely hands back one Status for reading and writing alike,
  // and this flag tells which file to blame.
  bool reading_failed = false;
  int passes = 0;
  // Every pass but the first starts again from the top of the file first
  // opened.
  const auto produce = [&](RowWriter& writer) {
    // Reader and renderer go back together; with only one rewound, the rows from the top would
    // meet a renderer still at the end of the last pass.
    if (passes++ > 0) {
      if (hooks.between_passes) hooks.between_passes();
      renderer.Rewind();
      if (Status rewound = reader.Rewind(); !rewound.ok()) {
        reading_failed = true;
        return rewound;
      }
    }
    // Made anew in each pass, since it wraps the writer given for that pass. At scale 1 it is left
    // out and the rows go straight to the writer.
    ScaledRowWriter scaled(writer, reader.width(), scale);
    RowPump pump(reader, renderer, scale == 1 ? writer : scaled);
    Status status = pump.Run();
    reading_failed = pump.reading_failed();
    return status;
  };
  // The writer is told the enlarged size: a 300 x 200 reader at scale 4 is saved as 1200 x 800.
  const Status saved =
      SaveRowsSafely(save_path, reader.width() * scale, reader.height() * scale, produce, options);
  if (saved.ok()) return saved;
  // Asked before the target is blamed, because a failed read fails the save too.
  if (reading_failed) return CannotReadPicture(picture_path, saved);
  return Status::Error("cannot save " + Quoted(save_path) + ": " + saved.english());
}

}  // namespace

int RunStreaming(const std::vector<Step>& steps, const RunOptions& options, Program& program,
                 const std::function<Status(const Step&)>& run_step, std::ostream& err,
                 const StreamHooks& hooks) {
  const auto fail = [&err](const Status& error) {
    err << "error: " << error.english() << "\n";
    return kExitFailure;
  };
  const std::string& picture_path = std::get<PictureStep>(steps.front()).path;
  StatusOr<std::unique_ptr<RowReader>> opened =
      OpenRowReader(picture_path, {.orient = options.orient});
  if (!opened.ok()) return fail(CannotReadPicture(picture_path, opened.status()));
  std::unique_ptr<RowReader> reader = *std::move(opened);
  // Only a warning: the run goes on, and the text is out before any later step can fail.
  if (!reader->colour_profile().empty())
    err << ColourProfileWarning(picture_path, reader->colour_profile());
  std::unique_ptr<RowBandRenderer> renderer;
  int scale = 1;  // the product of the --scale factors so far
  for (std::size_t i = 1; i < steps.size(); ++i) {
    const Step& step = steps[i];
    Status status = Status::Ok();
    const auto* press = std::get_if<PressStep>(&step);
    const auto* save = std::get_if<SaveStep>(&step);
    const auto* resize = std::get_if<ResizeStep>(&step);
    const auto* enlarge = std::get_if<ScaleStep>(&step);
    if (resize != nullptr) {
      // Planned from the reader's present size, so a second --resize works on the result of the
      // first, not on the file's own size.
      const StatusOr<ResizePlan> plan =
          PlanResize({reader->width(), reader->height()}, {.width = resize->width,
                                                           .height = resize->height,
                                                           .fit = options.fit,
                                                           .background = options.background});
      // The reader is given away only when the plan is good. If ResizeRows then fails, `reader`
      // must not be used again, which holds because the failed status ends the run below.
      StatusOr<std::unique_ptr<RowReader>> resized =
          plan.ok() ? ResizeRows(std::move(reader), *plan) : plan.status();
      if (resized.ok()) {
        reader = *std::move(resized);
      } else {
        status = Status::Error("--resize: " + resized.status().english());
      }
    } else if (enlarge != nullptr) {
      // The whole product is checked before it is kept: --scale 2 and then --scale 3 checks 2
      // first and 6 second, each against the size of the unenlarged canvas.
      status = CheckScale({reader->width(), reader->height()}, scale * enlarge->factor);
      if (status.ok()) {
        scale *= enlarge->factor;
      } else {
        status = Status::Error("--scale: " + status.english());
      }
    } else if (press != nullptr && KindOfPress(press->command_id) == PressKind::kRendersInBands) {
      const PictureExtent extent{reader->width(), reader->height()};
      RendererOr pressed = PressForBands(program, press->command_id, extent);
      if (pressed.ok()) {
        renderer = std::move(pressed).value();
      } else {
        status = pressed.status();
      }
    } else if (save != nullptr) {
      const CanvasColours colours = CanvasColoursOf(program, SaveFormatOfName(save->path));
      status = StreamSave(picture_path, *reader, *renderer, scale, save->path,
                          {.png_compression = options.png_compression,
                           .palette = colours.palette,
                           .level_grid = colours.level_grid},
                          hooks);
    } else {
      status = run_step(step);
    }
    if (!status.ok()) return fail(status);
  }
  return kExitOk;
}

}  // namespace tramelle::cli
