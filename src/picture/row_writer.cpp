#include "picture/row_writer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "picture/file_bytes.h"
#include "picture/picture_formats.h"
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

Status StartPpm(ByteSink& sink, int width, int height, std::unique_ptr<RowWriter>& writer) {
  const std::string header =
      "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  if (!sink.Write(header) || !sink.Flush()) return detail::SinkFailure(sink);
  const detail::StoredRows rows{static_cast<std::int64_t>(header.size()),
                                3 * static_cast<std::size_t>(width), false};
  writer = std::make_unique<StoredRowWriter<false>>(sink, rows, height);
  return Status::Ok();
}

Status StartBmp(ByteSink& sink, int width, int height, std::unique_ptr<RowWriter>& writer) {
  std::array<std::uint8_t, detail::kBmpHeadersSize> header{};
  std::size_t row_bytes = 0;
  if (Status status = detail::BmpHeaders(width, height, header, row_bytes); !status.ok())
    return status;
  if (!sink.Write(header.data(), header.size()) || !sink.Flush()) return detail::SinkFailure(sink);
  writer = std::make_unique<StoredRowWriter<true>>(
      sink, detail::StoredRows{detail::kBmpHeadersSize, row_bytes, true}, height);
  return Status::Ok();
}

}  // namespace

Status SaveRowsSafely(const std::string& path, int width, int height,
                      const std::function<Status(RowWriter&)>& produce,
                      const RowSaveOptions& options) {
  const std::optional<PictureFormat> format = PictureFormatOfName(path);
  if (!format || *format == PictureFormat::kJpeg || *format == PictureFormat::kGif ||
      *format == PictureFormat::kWebp) {
    return Status::Error("unknown picture type (the name must end in .png, .ppm or .bmp)");
  }
  return WriteFileSafely(path, [&](ByteSink& sink) {
    std::unique_ptr<RowWriter> writer;
    Status status = Status::Ok();
    if (*format == PictureFormat::kPpm) {
      status = StartPpm(sink, width, height, writer);
    } else if (*format == PictureFormat::kBmp) {
      status = StartBmp(sink, width, height, writer);
    } else {
      static const detail::PngLayout kRgb;
      writer = detail::OpenPngRowWriter(sink, width, height,
                                        options.png_layout != nullptr ? *options.png_layout : kRgb,
                                        std::clamp(options.png_compression, 0, 9), status);
    }
    if (!status.ok()) return status;
    if (status = produce(*writer); !status.ok()) return status;
    return writer->Finish();
  });
}

}  // namespace tramelle
