#include "picture/row_writer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "picture/file_bytes.h"
#include "picture/internal/picture_formats.h"
#include "picture/internal/png_layout.h"
#include "picture/safe_file.h"

namespace tramelle {
namespace {

// What may wait to be written before a thread that hands over a block
// waits for the file too.
constexpr std::size_t kWaitingBytes = std::size_t{8} << 20;

// Rows at fixed places in the file, each block packed on the thread that
// hands it over and written where it lies by one thread at a time: the
// kernel lets one write into a file at a time, and threads queued on it
// spin rather than sleep. A thread that finds the file taken leaves its
// block to the thread writing, which writes every block left before it
// lets the file go, and goes back to its rows.
template <bool kBlueFirst>
class StoredRowWriter final : public RowWriter {
 public:
  StoredRowWriter(ByteSink& sink, const detail::StoredRows& rows, int height)
      : sink_(sink), rows_(rows), height_(height) {}

  bool AnyOrder() const override { return true; }

  Status WriteRows(int first_row, int count, std::span<const ColourWord> rows) override {
    const std::size_t bytes = static_cast<std::size_t>(count) * rows_.row_bytes;
    std::vector<std::uint8_t> block(bytes, 0);  // with the padding 0
    const std::size_t width = rows.size() / static_cast<std::size_t>(count);
    for (int k = 0; k < count; ++k) {
      const int stored = rows_.bottom_up ? count - 1 - k : k;
      detail::WordsToRgb<kBlueFirst>(
          rows.data() + static_cast<std::size_t>(k) * width,
          block.data() + static_cast<std::size_t>(stored) * rows_.row_bytes, width);
    }
    const int first_stored = rows_.bottom_up ? height_ - (first_row + count) : first_row;
    const std::int64_t offset = rows_.offset + static_cast<std::int64_t>(first_stored) *
                                                   static_cast<std::int64_t>(rows_.row_bytes);
    bool wait = false;
    {
      const std::lock_guard lock(waiting_mutex_);
      if (failed_) return detail::SinkFailure(sink_);
      waiting_.push_back({offset, std::move(block)});
      waiting_bytes_ += bytes;
      wait = waiting_bytes_ > kWaitingBytes;
    }
    WriteWhatWaits(wait);
    return Status::Ok();
  }

  void StartWriteBack(int first_row, int end_row) override {
    const int first_stored = rows_.bottom_up ? height_ - end_row : first_row;
    sink_.StartWriteBack(rows_.offset + static_cast<std::int64_t>(first_stored) *
                                            static_cast<std::int64_t>(rows_.row_bytes),
                         static_cast<std::int64_t>(end_row - first_row) *
                             static_cast<std::int64_t>(rows_.row_bytes));
  }

  Status Finish() override {
    WriteWhatWaits(true);
    const std::lock_guard lock(waiting_mutex_);
    return failed_ ? detail::SinkFailure(sink_) : Status::Ok();
  }

 private:
  struct Block {
    std::int64_t offset;
    std::vector<std::uint8_t> bytes;
  };

  // Takes the file, or with `wait` false returns when another thread has
  // it (that thread writes what waits), and writes every block waiting. A
  // block left while the file was let go is taken up again.
  void WriteWhatWaits(bool wait) {
    for (;;) {
      std::unique_lock file(file_mutex_, std::defer_lock);
      if (wait) {
        file.lock();
      } else if (!file.try_lock()) {
        return;
      }
      for (;;) {
        Block block;
        {
          const std::lock_guard lock(waiting_mutex_);
          if (waiting_.empty()) break;
          block = std::move(waiting_.front());
          waiting_.pop_front();
        }
        const bool written = sink_.WriteAt(block.offset, block.bytes.data(), block.bytes.size());
        const std::lock_guard lock(waiting_mutex_);
        waiting_bytes_ -= block.bytes.size();
        failed_ = failed_ || !written;
      }
      file.unlock();
      const std::lock_guard lock(waiting_mutex_);
      if (waiting_.empty()) return;
      wait = false;
    }
  }

  ByteSink& sink_;
  detail::StoredRows rows_;
  int height_;
  std::mutex file_mutex_;  // held by the thread writing
  std::mutex waiting_mutex_;
  std::deque<Block> waiting_;
  std::size_t waiting_bytes_ = 0;
  bool failed_ = false;
};

StatusOr<std::unique_ptr<RowWriter>> StartPpm(ByteSink& sink, int width, int height) {
  const std::string header =
      "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  if (!sink.Write(header) || !sink.Flush()) return detail::SinkFailure(sink);
  const detail::StoredRows rows{static_cast<std::int64_t>(header.size()),
                                3 * static_cast<std::size_t>(width), false};
  return std::unique_ptr<RowWriter>(std::make_unique<StoredRowWriter<false>>(sink, rows, height));
}

StatusOr<std::unique_ptr<RowWriter>> StartBmp(ByteSink& sink, int width, int height) {
  const StatusOr<detail::BmpLayout> layout = detail::BmpHeaders(width, height);
  if (!layout.ok()) return layout.status();
  if (!sink.Write(layout->headers.data(), layout->headers.size()) || !sink.Flush())
    return detail::SinkFailure(sink);
  return std::unique_ptr<RowWriter>(std::make_unique<StoredRowWriter<true>>(
      sink, detail::StoredRows{detail::kBmpHeadersSize, layout->row_bytes, true}, height));
}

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
    // Stops the rows: none can change the layout now.
    return Status::Error("more colours than a palette holds");
  }

  Status Finish() override { return Status::Ok(); }

  // After the rows: the colours, full when they were stopped early.
  detail::ColourIndex& colours() { return colours_; }

 private:
  std::mutex mutex_;
  detail::ColourIndex colours_;
};

// The layout of a PNG whose rows `produce` hands over.
StatusOr<detail::PngLayout> GatherPngLayout(const std::function<Status(RowWriter&)>& produce,
                                            const RowSaveOptions& options) {
  ColourGatherer gatherer;
  if (Status status = produce(gatherer); !status.ok() && !gatherer.colours().full()) return status;
  detail::ColourIndex& colours = gatherer.colours();
  return options.palette.empty()
             ? detail::PngLayoutOnGrid(std::move(colours), options.level_grid)
             : detail::PngLayoutWithPalette(std::move(colours), options.palette);
}

// A PNG begun before all its colours are known, in the layout `plan` chooses
// from the first rows. On a grid, whether the canvas's colours give that
// layout is known only after the last row: Finish refuses when they do not,
// and the colours are then known.
class PlannedPngWriter final : public RowWriter {
 public:
  using Plan = std::function<detail::PngLayout(std::span<const ColourWord> first_rows)>;

  PlannedPngWriter(ByteSink& sink, int width, int height, int compression, Plan plan,
                   std::span<const ColourWord> grid)
      : sink_(sink),
        width_(width),
        height_(height),
        compression_(compression),
        plan_(std::move(plan)),
        grid_(grid) {}

  bool AnyOrder() const override { return false; }

  Status WriteRows(int first_row, int count, std::span<const ColourWord> rows) override {
    if (writer_ == nullptr) {
      if (Status status = Begin(rows); !status.ok()) return status;
    }
    Status status = writer_->WriteRows(first_row, count, rows);
    if (!status.ok()) {
      unplanned_.AddAll(rows);
      foreign_ =
          unplanned_.full() || std::any_of(unplanned_.colours().begin(), unplanned_.colours().end(),
                                           [&](ColourWord c) { return layout_.index.Find(c) < 0; });
    }
    return status;
  }

  Status Finish() override {
    if (writer_ == nullptr) {
      if (Status status = Begin({}); !status.ok()) return status;
    }
    if (!grid_.empty()) {
      for (std::size_t k = 0; k < layout_.index.colours().size(); ++k) {
        if (used_[k]) colours_.Add(layout_.index.colours()[k], k);
      }
      const detail::PngLayout final_layout = detail::PngLayoutOnGrid(colours_, grid_);
      if (!detail::SameLayout(final_layout, layout_)) {
        replanned_ = true;
        return Status::Error("the canvas's colours ask for another layout");
      }
    }
    return writer_->Finish();
  }

  // After a refusal: a row held a colour that the layout lacks, and the
  // colours of the rows it came in.
  bool foreign() const { return foreign_; }
  const detail::ColourIndex& unplanned() const { return unplanned_; }
  // After Finish refused: the canvas's colours ask for another layout, the
  // one PngLayoutOnGrid gives of colours().
  bool replanned() const { return replanned_; }
  const detail::ColourIndex& colours() const { return colours_; }
  const detail::PngLayout& layout() const { return layout_; }

 private:
  Status Begin(std::span<const ColourWord> first_rows) {
    layout_ = plan_(first_rows);
    StatusOr<std::unique_ptr<RowWriter>> writer = detail::OpenPngRowWriter(
        sink_, width_, height_, layout_, compression_, grid_.empty() ? nullptr : &used_);
    if (!writer.ok()) return writer.status();
    writer_ = std::move(writer).value();
    return Status::Ok();
  }

  ByteSink& sink_;
  int width_;
  int height_;
  int compression_;
  Plan plan_;
  std::span<const ColourWord> grid_;
  detail::PngLayout layout_;
  std::array<bool, 256> used_{};  // by index into layout_
  std::unique_ptr<RowWriter> writer_;
  detail::ColourIndex colours_;
  detail::ColourIndex unplanned_;
  bool foreign_ = false;
  bool replanned_ = false;
};

// The grid's greys, which a grey picture's canvas is drawn from.
std::vector<ColourWord> GreysOf(std::span<const ColourWord> grid) {
  std::vector<ColourWord> greys;
  for (const ColourWord c : grid) {
    if (RedOf(c) == GreenOf(c) && GreenOf(c) == BlueOf(c)) greys.push_back(c);
  }
  return greys;
}

bool AllIn(const detail::ColourIndex& colours, std::span<const ColourWord> set) {
  if (colours.full()) return false;
  const detail::ColourIndex index = detail::ColourIndex::OfPalette(set);
  return std::all_of(colours.colours().begin(), colours.colours().end(),
                     [&](ColourWord c) { return index.Find(c) >= 0; });
}

// The layout a PNG of a grid canvas is begun in, the whole grid, or its
// greys alone when `first_rows` are grey.
detail::PngLayout GridPlan(std::span<const ColourWord> grid, bool whole_grid,
                           std::span<const ColourWord> first_rows) {
  const std::vector<ColourWord> greys = GreysOf(grid);
  detail::ColourIndex seen;
  seen.AddAll(first_rows);
  const std::span<const ColourWord> planned =
      !whole_grid && !greys.empty() && AllIn(seen, greys) ? std::span(greys) : grid;
  return detail::PngLayoutOnGrid(detail::ColourIndex::OfPalette(planned), grid);
}

}  // namespace

Status SaveRowsSafely(const std::string& path, int width, int height,
                      const std::function<Status(RowWriter&)>& produce,
                      const RowSaveOptions& options) {
  const std::optional<PictureFormat> format = SaveFormatOfName(path);
  if (!format || !WritesInRows(*format)) {
    return Status::Error("unknown picture type (the name must end in .png, .ppm or .bmp)");
  }
  const int compression = std::clamp(options.png_compression, 0, 9);
  if (*format != PictureFormat::kPng) {
    return WriteFileSafely(path, [&](ByteSink& sink) {
      StatusOr<std::unique_ptr<RowWriter>> writer = *format == PictureFormat::kPpm
                                                        ? StartPpm(sink, width, height)
                                                        : StartBmp(sink, width, height);
      if (!writer.ok()) return writer.status();
      if (Status status = produce(**writer); !status.ok()) return status;
      return (*writer)->Finish();
    });
  }
  // Writes the PNG in the layout `plan` gives, once; `planned` is left to
  // tell why it failed.
  std::unique_ptr<PlannedPngWriter> planned;
  const auto foreign = [&] { return planned != nullptr && planned->foreign(); };
  const auto write = [&](PlannedPngWriter::Plan plan, std::span<const ColourWord> grid) {
    return WriteFileSafely(path, [&](ByteSink& sink) {
      planned = std::make_unique<PlannedPngWriter>(sink, width, height, compression, plan, grid);
      if (Status status = produce(*planned); !status.ok()) return status;
      return planned->Finish();
    });
  };
  const auto fixed = [](detail::PngLayout layout) {
    return [layout = std::move(layout)](std::span<const ColourWord>) { return layout; };
  };
  std::span<const ColourWord> grid =
      options.palette.empty() ? options.level_grid : std::span<const ColourWord>{};
  std::optional<detail::PngLayout> layout;
  if (!options.palette.empty()) {
    const detail::PngLayout of_palette = detail::PngLayoutWithPalette(
        detail::ColourIndex::OfPalette(options.palette), options.palette);
    if (of_palette.kind == detail::PngLayout::Kind::kPalette) {
      Status status = write(fixed(of_palette), {});
      if (status.ok() || !foreign()) return status;
    }
  } else if (!grid.empty() && grid.size() <= 256) {
    // Begun on the greys alone, a canvas that turns out not to be grey is
    // begun again on the whole grid.
    for (const bool whole_grid : {false, true}) {
      Status status = write(
          [&](std::span<const ColourWord> first_rows) {
            return GridPlan(grid, whole_grid, first_rows);
          },
          grid);
      if (status.ok()) return status;
      if (planned != nullptr && planned->replanned()) {
        layout = detail::PngLayoutOnGrid(planned->colours(), grid);
        break;
      }
      if (!foreign()) return status;
      const bool on_greys = planned->layout().index.colours().size() < grid.size();
      if (!on_greys || !AllIn(planned->unplanned(), grid)) break;
    }
  }
  if (!layout) {
    StatusOr<detail::PngLayout> gathered = GatherPngLayout(produce, options);
    if (!gathered.ok()) return gathered.status();
    layout = std::move(gathered).value();
  }
  return write(fixed(*layout), {});
}

}  // namespace tramelle
