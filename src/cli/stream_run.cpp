#include "cli/stream_run.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/band_commands.h"
#include "base/messages.h"
#include "cli/run.h"
#include "picture/file_bytes.h"
#include "picture/orientation.h"
#include "picture/picture_file.h"
#include "picture/png_layout.h"
#include "picture/row_reader.h"
#include "picture/row_writer.h"
#include "surface/row_bands.h"

namespace tramelle::cli {
namespace {

// What one thread holds at a time where every stage takes rows in any
// order: a block of rows read, rendered and written before the next.
constexpr std::size_t kBlockPixels = std::size_t{1} << 16;
// What the run holds at a time where a stage takes rows only in order.
constexpr std::size_t kChunkPixels = std::size_t{1} << 20;

int RowsOf(std::size_t pixels, int width, int most) {
  return static_cast<int>(std::clamp<std::size_t>(pixels / static_cast<std::size_t>(width), 1,
                                                  static_cast<std::size_t>(most)));
}

// The first failure of a pump, from whichever thread; later ones are
// dropped.
class Failure {
 public:
  void Set(Status reason, bool reading) {
    const std::lock_guard lock(mutex_);
    if (failed_) return;
    reason_ = std::move(reason);
    reading_ = reading;
    failed_ = true;
  }
  bool failed() const { return failed_.load(std::memory_order_relaxed); }
  const Status& reason() const { return reason_; }
  bool reading() const { return reading_; }

 private:
  std::mutex mutex_;
  std::atomic<bool> failed_{false};
  Status reason_ = Status::Ok();
  bool reading_ = false;
};

struct Pump {
  RowReader& reader;
  RowBandRenderer& renderer;
  RowWriter& writer;
  Failure& failure;

  // Reads, renders and writes rows first_row..end_row - 1 a block at a
  // time, asking the disk to take what is written every few megabytes.
  void Rows(int first_row, int end_row, int block_rows) const {
    const auto width = static_cast<std::size_t>(reader.width());
    std::vector<ColourWord> in(width * static_cast<std::size_t>(block_rows));
    std::vector<ColourWord> out(in.size());
    const int write_back_rows = RowsOf(static_cast<std::size_t>(kWriteBehindBytes) / 3,
                                       reader.width(), end_row - first_row);
    int written_back = first_row;  // the rows before it were handed to the disk
    for (int y = first_row; y < end_row && !failure.failed(); y += block_rows) {
      const int count = std::min(block_rows, end_row - y);
      const std::size_t pixels = width * static_cast<std::size_t>(count);
      if (Status read = reader.ReadRows(y, count, std::span(in).first(pixels)); !read.ok())
        return failure.Set(std::move(read), true);
      RenderRows(y, count, std::span(in).first(pixels), std::span(out).first(pixels));
      if (Status written = writer.WriteRows(y, count, std::span(out).first(pixels));
          !written.ok()) {
        return failure.Set(std::move(written), false);
      }
      if (y + count - written_back >= write_back_rows || y + count == end_row) {
        writer.StartWriteBack(written_back, y + count);
        written_back = y + count;
      }
    }
  }

  // A band of rows, on several threads when the renderer allows it.
  void RenderRows(int first_row, int rows, std::span<const ColourWord> in,
                  std::span<ColourWord> out) const {
    const int bands = renderer.AnyOrder() ? detail::BandCount(in.size(), rows, kAutoThreads) : 1;
    const std::size_t width = in.size() / static_cast<std::size_t>(rows);
    detail::RenderInBands(rows, bands, [&](int first, int end) {
      const std::size_t at = static_cast<std::size_t>(first) * width;
      const std::size_t n = static_cast<std::size_t>(end - first) * width;
      renderer.RenderBand(first_row + first, end - first, in.subspan(at, n), out.subspan(at, n));
    });
  }

  // With every stage taking rows in any order, each thread takes its own
  // band of the picture through all three, so that reading, rendering and
  // writing all go on at once.
  void Run() const {
    const int height = reader.height();
    const int width = reader.width();
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (reader.AnyOrder() && renderer.AnyOrder() && writer.AnyOrder()) {
      const int bands = detail::BandCount(pixels, height, kAutoThreads);
      detail::RenderInBands(height, bands, [&](int first_row, int end_row) {
        Guarded(
            [&] { Rows(first_row, end_row, RowsOf(kBlockPixels, width, end_row - first_row)); });
      });
      return;
    }
    // Else one stage after another, a chunk of rows at a time.
    Guarded([&] { Rows(0, height, RowsOf(kChunkPixels, width, height)); });
  }

  template <typename Work>
  void Guarded(const Work& work) const {
    try {
      work();
    } catch (const std::bad_alloc&) {
      failure.Set(Status::Error("not enough memory"), false);
    }
  }
};

// The colours of a canvas, gathered from rows handed over in any order,
// until there are more than a palette holds.
class ColourGatherer final : public RowWriter {
 public:
  bool AnyOrder() const override { return true; }

  Status WriteRows(int first_row, int count, std::span<const ColourWord> rows) override {
    // Where each colour is first seen, for the palette's order.
    const std::uint64_t first =
        static_cast<std::uint64_t>(first_row) * (rows.size() / static_cast<std::size_t>(count));
    detail::ColourIndex block;  // most of the work away from the lock
    const bool fits = block.AddAll(rows, first);
    const std::lock_guard lock(mutex_);
    // A block of too many colours fills the canvas's index too.
    if (fits ? colours_.AddAll(block) : colours_.AddAll(rows, first)) return Status::Ok();
    // Stops the pump: no row can change the layout now.
    return Status::Error("more colours than a palette holds");
  }

  Status Finish() override { return Status::Ok(); }

  // After the pump: the colours, full when it stopped early.
  detail::ColourIndex& colours() { return colours_; }

 private:
  std::mutex mutex_;
  detail::ColourIndex colours_;
};

std::string CannotReadPicture(const std::string& picture_path, const Status& reason) {
  return "cannot read picture " + Quoted(picture_path) + ": " + reason.english();
}

// A PNG is written in the layout chosen from the colours of the whole
// canvas, which are known only after the last row: so the rows are
// rendered twice, once to gather the colours (stopping as soon as there are
// too many for a palette) and once to be encoded. That costs a second
// decoding and rendering, in the same bounded memory; at the default level
// zlib's compression, which comes once, takes longer than both. Says what
// went wrong, or an empty text; `layout` is set when the rows went well.
std::string GatherPngLayout(const std::string& picture_path, RowReader& reader,
                            RowBandRenderer& renderer, detail::PngLayout& layout) {
  Failure failure;
  ColourGatherer gatherer;
  Pump{reader, renderer, gatherer, failure}.Run();
  if (failure.failed() && !gatherer.colours().full()) {
    if (failure.reading()) return CannotReadPicture(picture_path, failure.reason());
    return failure.reason().english();
  }
  layout = detail::PngLayoutOfColours(std::move(gatherer.colours()));
  return {};
}

std::string StreamSave(const std::string& picture_path, std::unique_ptr<RowReader>& reader,
                       RowBandRenderer& renderer, const std::string& save_path,
                       int png_compression) {
  RowSaveOptions options{.png_compression = png_compression};
  detail::PngLayout layout;
  if (SaveFormatOfName(save_path) == PictureFormat::kPng) {
    if (std::string error = GatherPngLayout(picture_path, *reader, renderer, layout);
        !error.empty())
      return error;
    options.png_layout = &layout;
    renderer.Rewind();
    if (!reader->AnyOrder()) {
      // Rows that come only in order from the top come again only from a
      // new decoder.
      OpenedRows again = OpenRowReader(picture_path);
      if (!again.refusal.ok()) return CannotReadPicture(picture_path, again.refusal);
      if (!again.reader || again.reader->width() != reader->width() ||
          again.reader->height() != reader->height())
        return CannotReadPicture(picture_path, Status::Error("the file changed while it was read"));
      reader = std::move(again.reader);
    }
  }
  Failure failure;
  const Status saved = SaveRowsSafely(
      save_path, reader->width(), reader->height(),
      [&](RowWriter& writer) {
        Pump{*reader, renderer, writer, failure}.Run();
        return failure.failed() ? failure.reason() : Status::Ok();
      },
      options);
  if (saved.ok()) return {};
  if (failure.failed() && failure.reading()) return CannotReadPicture(picture_path, saved);
  return "cannot save " + Quoted(save_path) + ": " + saved.english();
}

// A file of a format written a few rows at a time; any other name is left
// to the whole-picture save, which says what it makes of it.
bool IsStreamedFormat(const std::string& path) {
  const std::optional<PictureFormat> format = PictureFormatOfName(path);
  return format == PictureFormat::kPng || format == PictureFormat::kPpm ||
         format == PictureFormat::kBmp;
}

// A picture read a few rows at a time; GIF and WebP are read whole.
bool IsStreamedPicture(const std::string& path) {
  const std::optional<PictureFormat> format = PictureFormatOfName(path);
  return format && *format != PictureFormat::kGif && *format != PictureFormat::kWebp;
}

}  // namespace

bool IsStreamingRun(const std::vector<Step>& steps) {
  const auto* picture = steps.empty() ? nullptr : std::get_if<PictureStep>(&steps.front());
  if (picture == nullptr || !IsStreamedPicture(picture->path)) return false;
  int renders = 0;
  int saves = 0;
  for (std::size_t i = 1; i < steps.size(); ++i) {
    const bool streams =
        std::visit(Overloaded{
                       [](const BoxTextStep&) { return true; },
                       [](const PresetStep&) { return true; },
                       [](const ListEventStep&) { return true; },
                       [](const WeightsStep&) { return true; },
                       [](const MatrixFileStep&) { return true; },
                       [](const LightStep&) { return true; },
                       [](const SerpentineStep&) { return true; },
                       [&](const PressStep& press) {
                         switch (KindOfPress(press.command_id)) {
                           case PressKind::kRendersInBands:
                             return ++renders <= 1 && saves == 0;
                           case PressKind::kView:
                             return true;
                           case PressKind::kOther:
                             return false;
                         }
                         return false;
                       },
                       [&](const SaveStep& save) {
                         return renders != 0 && ++saves <= 1 && IsStreamedFormat(save.path);
                       },
                       [](const PictureStep&) { return false; },
                       [](const RightClickStep&) { return false; },
                       [](const ExportMatrixStep&) { return false; },
                       // Each reads the whole picture and canvas, which a streamed run
                       // never holds.
                       [](const ExplainStep&) { return false; },
                       [](const ScoreStep&) { return false; },
                       [](const ContactSheetStep&) { return false; },
                       // Each needs the whole picture or canvas.
                       [](const ResizeStep&) { return false; },
                       [](const ScaleStep&) { return false; },
                   },
                   steps[i]);
    if (!streams) return false;
  }
  return renders == 1 && saves == 1;
}

std::optional<int> RunStreaming(const std::vector<Step>& steps, const RunOptions& options,
                                Program& program,
                                const std::function<std::string(const Step&)>& run_step,
                                std::ostream& err) {
  const auto fail = [&err](const std::string& error) {
    err << "error: " << error << "\n";
    return kExitFailure;
  };
  const std::string& picture_path = std::get<PictureStep>(steps.front()).path;
  OpenedRows opened = OpenRowReader(picture_path);
  if (!opened.refusal.ok())
    return fail("cannot read picture " + Quoted(picture_path) + ": " + opened.refusal.english());
  if (!opened.reader) return std::nullopt;
  // Turning a picture needs all of it.
  if (options.orient && KnownOrientation(opened.reader->orientation()) != 1) return std::nullopt;
  if (!opened.reader->colour_profile().empty())
    err << ColourProfileWarning(picture_path, opened.reader->colour_profile());
  BandRequest request(opened.reader->width(), opened.reader->height());
  for (std::size_t i = 1; i < steps.size(); ++i) {
    const Step& step = steps[i];
    std::string error;
    const auto* press = std::get_if<PressStep>(&step);
    const auto* save = std::get_if<SaveStep>(&step);
    if (press != nullptr && KindOfPress(press->command_id) == PressKind::kRendersInBands) {
      error = PressForBands(program, press->command_id, request).english();
    } else if (save != nullptr) {
      error = StreamSave(picture_path, opened.reader, *request.renderer, save->path,
                         options.png_compression);
    } else {
      error = run_step(step);
    }
    if (!error.empty()) return fail(error);
  }
  return kExitOk;
}

}  // namespace tramelle::cli
