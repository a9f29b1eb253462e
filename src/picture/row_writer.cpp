#include "picture/row_writer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "picture/file_bytes.h"
#include "picture/internal/picture_formats.h"
#include "picture/internal/png_layout.h"
#include "picture/safe_file.h"

namespace tramelle {
namespace {

// Rows at fixed places in the file, each packed and written where it lies.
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
    if (!sink_.WriteAt(offset, block.data(), bytes)) return detail::SinkFailure(sink_);
    return Status::Ok();
  }

  void StartWriteBack(int first_row, int end_row) override {
    const int first_stored = rows_.bottom_up ? height_ - end_row : first_row;
    sink_.StartWriteBack(rows_.offset + static_cast<std::int64_t>(first_stored) *
                                            static_cast<std::int64_t>(rows_.row_bytes),
                         static_cast<std::int64_t>(end_row - first_row) *
                             static_cast<std::int64_t>(rows_.row_bytes));
  }

  Status Finish() override { return Status::Ok(); }

 private:
  ByteSink& sink_;
  detail::StoredRows rows_;
  int height_;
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
                                            std::span<const ColourWord> palette) {
  ColourGatherer gatherer;
  if (Status status = produce(gatherer); !status.ok() && !gatherer.colours().full()) return status;
  return detail::PngLayoutWithPalette(std::move(gatherer.colours()), palette);
}

}  // namespace

Status SaveRowsSafely(const std::string& path, int width, int height,
                      const std::function<Status(RowWriter&)>& produce,
                      const RowSaveOptions& options) {
  const std::optional<PictureFormat> format = SaveFormatOfName(path);
  if (!format || !WritesInRows(*format)) {
    return Status::Error("unknown picture type (the name must end in .png, .ppm or .bmp)");
  }
  detail::PngLayout layout;
  if (*format == PictureFormat::kPng) {
    StatusOr<detail::PngLayout> gathered = GatherPngLayout(produce, options.palette);
    if (!gathered.ok()) return gathered.status();
    layout = std::move(gathered).value();
  }
  return WriteFileSafely(path, [&](ByteSink& sink) {
    StatusOr<std::unique_ptr<RowWriter>> writer =
        *format == PictureFormat::kPpm ? StartPpm(sink, width, height)
        : *format == PictureFormat::kBmp
            ? StartBmp(sink, width, height)
            : detail::OpenPngRowWriter(sink, width, height, layout,
                                       std::clamp(options.png_compression, 0, 9));
    if (!writer.ok()) return writer.status();
    if (Status status = produce(**writer); !status.ok()) return status;
    return (*writer)->Finish();
  });
}

}  // namespace tramelle
