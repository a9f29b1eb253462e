#include "picture/row_writer.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <new>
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
constexpr std::size_t kWaitingBytes = std::size_t{4} << 20;
// What one write into the file takes at most: blocks that follow one
// another go out together, as one large write.
constexpr std::size_t kWriteBytes = std::size_t{2} << 20;

// Rows at fixed places in the file, each block packed on the thread that
// hands it over and written by one thread at a time: the kernel lets one
// write into a file at a time, and threads queued on it spin rather than
// sleep. A thread that finds no thread writing becomes the one, writes every
// block waiting, lowest rows first and those that follow one another in one
// write, and goes back to its rows once none waits; the others leave their
// blocks to it, and wait only while too much waits. Rows handed over about
// in order, as RowPump hands them, are so written front to back (back to
// front for a file kept bottom up) in a few large writes, and what is
// written in order is handed to the disk every few megabytes, so that the
// closing sync finds little left. The packed blocks are kept for the next
// ones: fresh memory costs a fault a page.
template <bool kBlueFirst>
class StoredRowWriter final : public RowWriter {
 public:
  StoredRowWriter(ByteSink& sink, const detail::StoredRows& rows, int height)
      : sink_(sink), rows_(rows), height_(height) {}

  bool AnyOrder() const override { return true; }
  // Every thread may hand it rows: the heavier renders (a palette's plans)
  // need them all, and where rows come faster than the file takes them the
  // threads wait for room (kWaitingBytes) rather than pile them up.

  Status WriteRows(int first_row, int count, std::span<const ColourWord> rows) override {
    const std::size_t bytes = static_cast<std::size_t>(count) * rows_.row_bytes;
    std::vector<std::uint8_t> block = TakeBuffer(bytes);
    const std::size_t width = rows.size() / static_cast<std::size_t>(count);
    const std::size_t padding = rows_.row_bytes - 3 * width;
    for (int k = 0; k < count; ++k) {
      const int stored = rows_.bottom_up ? count - 1 - k : k;
      std::uint8_t* row = block.data() + static_cast<std::size_t>(stored) * rows_.row_bytes;
      detail::WordsToRgb<kBlueFirst>(rows.data() + static_cast<std::size_t>(k) * width, row, width);
      std::fill_n(row + 3 * width, padding, std::uint8_t{0});
    }
    std::unique_lock lock(mutex_);
    if (failed_) return detail::SinkFailure(sink_);
    waiting_.emplace(first_row, Block{count, std::move(block)});
    waiting_bytes_ += bytes;
    WriteWhatWaits(lock, false);
    return failed_ ? detail::SinkFailure(sink_) : Status::Ok();
  }

  Status Finish() override {
    std::unique_lock lock(mutex_);
    WriteWhatWaits(lock, true);
    return failed_ ? detail::SinkFailure(sink_) : Status::Ok();
  }

 private:
  struct Block {
    int count = 0;  // rows
    std::vector<std::uint8_t> bytes;
  };

  // A buffer of `bytes`, one a block written before left if there is one.
  std::vector<std::uint8_t> TakeBuffer(std::size_t bytes) {
    std::vector<std::uint8_t> buffer;
    {
      const std::lock_guard lock(mutex_);
      if (!spare_.empty()) {
        buffer = std::move(spare_.back());
        spare_.pop_back();
      }
    }
    buffer.resize(bytes);
    return buffer;
  }

  std::int64_t OffsetOfStored(int stored_row) const {
    return rows_.offset +
           static_cast<std::int64_t>(stored_row) * static_cast<std::int64_t>(rows_.row_bytes);
  }

  // With `lock` held: writes what waits when no other thread is writing, and
  // returns once this thread's part is done: with `all`, once nothing waits
  // and no thread writes; else once what waits is little enough.
  void WriteWhatWaits(std::unique_lock<std::mutex>& lock, bool all) {
    for (;;) {
      if (!writing_ && !waiting_.empty() && !failed_) {
        writing_ = true;
        try {
          while (!waiting_.empty() && !failed_) WriteFirstWaiting(lock);
        } catch (const std::bad_alloc&) {
          // Fails the file (with no reason from the sink: no memory), and
          // wakes whoever waits for this thread.
          if (!lock.owns_lock()) lock.lock();
          failed_ = true;
        }
        writing_ = false;
        changed_.notify_all();
      }
      if (failed_) return;
      if (all ? waiting_.empty() && !writing_ : waiting_bytes_ <= kWaitingBytes) return;
      changed_.wait(lock);
    }
  }

  // With `lock` held, as the thread writing: writes the waiting block of the
  // lowest rows with those that follow it, in one write, letting the lock
  // go meanwhile (when nothing is allocated).
  void WriteFirstWaiting(std::unique_lock<std::mutex>& lock) {
    std::vector<Block> run;
    std::vector<iovec> parts;
    const int first_row = waiting_.begin()->first;
    int end_row = first_row;
    std::size_t bytes = 0;
    for (auto it = waiting_.begin();
         it != waiting_.end() && bytes < kWriteBytes && it->first == end_row;
         it = waiting_.erase(it)) {
      bytes += it->second.bytes.size();
      end_row += it->second.count;
      run.push_back(std::move(it->second));
      parts.push_back({run.back().bytes.data(), run.back().bytes.size()});
    }
    // The file's order: the rows', or its reverse bottom up.
    if (rows_.bottom_up) std::reverse(parts.begin(), parts.end());
    lock.unlock();
    const int first_stored = rows_.bottom_up ? height_ - end_row : first_row;
    const bool written = sink_.WriteAt(OffsetOfStored(first_stored), parts);
    lock.lock();
    for (Block& block : run) spare_.push_back(std::move(block.bytes));
    // Those waiting for room are woken once there is room, not at every write.
    if (waiting_bytes_ > kWaitingBytes && waiting_bytes_ - bytes <= kWaitingBytes)
      changed_.notify_all();
    waiting_bytes_ -= bytes;
    failed_ = failed_ || !written;
    if (failed_) changed_.notify_all();
    const std::optional<std::pair<int, int>> settled = Written(first_row, end_row);
    if (!settled) return;
    lock.unlock();
    const auto [low, high] = *settled;
    const int low_stored = rows_.bottom_up ? height_ - high : low;
    sink_.StartWriteBack(OffsetOfStored(low_stored),
                         OffsetOfStored(low_stored + (high - low)) - OffsetOfStored(low_stored));
    lock.lock();
  }

  // Notes rows first_row..end_row - 1 written; returns the rows written in
  // order from the top and not yet handed to the disk when they are enough
  // to be. With mutex_ held.
  std::optional<std::pair<int, int>> Written(int first_row, int end_row) {
    written_ahead_.emplace(first_row, end_row);
    for (auto it = written_ahead_.begin();
         it != written_ahead_.end() && it->first == written_in_order_;
         it = written_ahead_.erase(it)) {
      written_in_order_ = it->second;
    }
    const std::int64_t bytes = static_cast<std::int64_t>(written_in_order_ - handed_to_disk_) *
                               static_cast<std::int64_t>(rows_.row_bytes);
    if (bytes < kWriteBehindBytes) return std::nullopt;
    const std::pair<int, int> rows{handed_to_disk_, written_in_order_};
    handed_to_disk_ = written_in_order_;
    return rows;
  }

  ByteSink& sink_;
  detail::StoredRows rows_;
  int height_;
  std::mutex mutex_;
  std::condition_variable changed_;  // room to wait, the writing thread done, or a failure
  bool writing_ = false;             // a thread is writing
  std::map<int, Block> waiting_;     // by first row
  std::size_t waiting_bytes_ = 0;
  std::vector<std::vector<std::uint8_t>> spare_;
  std::map<int, int> written_ahead_;  // rows written past written_in_order_, first to end
  int written_in_order_ = 0;          // the rows above it are all written
  int handed_to_disk_ = 0;            // the rows above it were handed to the disk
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
