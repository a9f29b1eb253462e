// PNG files written in the smallest exact layout (png_layout.h), chunk by
// chunk, the rows compressed as they come (idat_stream.h): palette and grey
// rows packed, full-colour rows filtered as libpng filters them
// (png_filter.h).
// Pictures without alpha are written a few rows at a time, whether they are
// held whole or not, so that both give the same file.
#include <png.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "picture/internal/idat_stream.h"
#include "picture/internal/picture_formats.h"
#include "picture/internal/png_chunks.h"
#include "picture/internal/png_filter.h"
#include "picture/internal/png_layout.h"
#include "surface/row_bands.h"

namespace tramelle::detail {
namespace {

int ColourTypeOf(PngLayout::Kind kind) {
  switch (kind) {
    case PngLayout::Kind::kRgba:
      return PNG_COLOR_TYPE_RGB_ALPHA;
    case PngLayout::Kind::kPalette:
      return PNG_COLOR_TYPE_PALETTE;
    case PngLayout::Kind::kGrey:
      return PNG_COLOR_TYPE_GRAY;
    case PngLayout::Kind::kRgb:
      break;
  }
  return PNG_COLOR_TYPE_RGB;
}

// Rows are packed or filtered on every core in batches of about this many
// pixels, each then compressed as a few segments.
constexpr std::size_t kBatchPixels = std::size_t{8} << 20;

// The IHDR chunk's data: 8-bit samples unless `bit_depth` says otherwise.
std::vector<std::uint8_t> HeaderChunk(int width, int height, PngLayout::Kind kind,
                                      int bit_depth = 8) {
  std::vector<std::uint8_t> header;
  AppendBe32(header, static_cast<std::uint32_t>(width));
  AppendBe32(header, static_cast<std::uint32_t>(height));
  header.push_back(static_cast<std::uint8_t>(bit_depth));
  header.push_back(static_cast<std::uint8_t>(ColourTypeOf(kind)));
  header.insert(header.end(), {0, 0, 0});  // deflate, adaptive filters, not interlaced
  return header;
}

// Full colour, with or without alpha, chunk by chunk: each row filtered.
class ColourRowWriter final : public RowWriter {
 public:
  ColourRowWriter(ByteSink& sink, int width, int height, bool alpha, int level)
      : sink_(sink),
        width_(width),
        height_(height),
        alpha_(alpha),
        rows_(width, height, alpha),
        idat_(sink, level, IdatStream::Rows::kFiltered) {}

  Status Start() {
    const bool written =
        sink_.Write(kPngSignature.data(), kPngSignature.size()) &&
        WriteChunk(
            sink_, "IHDR",
            HeaderChunk(width_, height_, alpha_ ? PngLayout::Kind::kRgba : PngLayout::Kind::kRgb));
    return written ? Status::Ok() : SinkFailure(sink_);
  }

  bool AnyOrder() const override { return false; }

  Status WriteRows(int, int count, std::span<const ColourWord> rows) override {
    return WriteRows(count, rows, {});
  }

  // `alpha` holds a byte a pixel of the rows when there is alpha.
  Status WriteRows(int count, std::span<const ColourWord> rows,
                   std::span<const std::uint8_t> alpha) {
    const auto width = static_cast<std::size_t>(width_);
    const int batch =
        static_cast<int>(std::max<std::size_t>(1, kBatchPixels / std::max<std::size_t>(width, 1)));
    for (int first = 0; first < count; first += batch) {
      const int n = std::min(batch, count - first);
      const std::size_t at = static_cast<std::size_t>(first) * width;
      const std::size_t pixels = static_cast<std::size_t>(n) * width;
      filtered_.clear();
      rows_.Filter(rows.subspan(at, pixels), alpha_ ? alpha.subspan(at, pixels) : alpha, n,
                   filtered_);
      if (Status status = idat_.Write(filtered_); !status.ok()) return status;
    }
    return Status::Ok();
  }

  Status Finish() override {
    if (Status status = idat_.Finish(); !status.ok()) return status;
    return WriteChunk(sink_, "IEND", {}) ? Status::Ok() : SinkFailure(sink_);
  }

 private:
  ByteSink& sink_;
  int width_;
  int height_;
  bool alpha_;
  FilteredColourRows rows_;
  IdatStream idat_;
  std::vector<std::uint8_t> filtered_;  // the rows of a batch, filtered
};

// A palette or grey picture, chunk by chunk: rows packed, no filters (they
// only help where neighbouring samples are near in value, never between
// palette indices), compressed as they come.
class PackedRowWriter final : public RowWriter {
 public:
  PackedRowWriter(ByteSink& sink, const PngLayout& layout, int level, std::array<bool, 256>* used)
      : sink_(sink), layout_(layout), used_(used), idat_(sink, level) {}

  // The signature and the chunks before the pixel data.
  Status Start(int width, int height) {
    row_bytes_ =
        (static_cast<std::size_t>(width) * static_cast<std::size_t>(layout_.bit_depth) + 7) / 8 + 1;
    const std::vector<std::uint8_t> header =
        HeaderChunk(width, height, layout_.kind, layout_.bit_depth);
    std::vector<std::uint8_t> palette;
    for (const ColourWord c : layout_.index.colours()) {
      palette.insert(palette.end(),
                     {static_cast<std::uint8_t>(RedOf(c)), static_cast<std::uint8_t>(GreenOf(c)),
                      static_cast<std::uint8_t>(BlueOf(c))});
    }
    const bool written =
        sink_.Write(kPngSignature.data(), kPngSignature.size()) &&
        WriteChunk(sink_, "IHDR", header) &&
        (layout_.kind != PngLayout::Kind::kPalette || WriteChunk(sink_, "PLTE", palette));
    return written ? Status::Ok() : SinkFailure(sink_);
  }

  bool AnyOrder() const override { return false; }

  Status WriteRows(int, int count, std::span<const ColourWord> rows) override {
    const std::size_t width = rows.size() / static_cast<std::size_t>(count);
    const std::size_t row_bytes = row_bytes_;
    const int batch =
        static_cast<int>(std::max<std::size_t>(1, kBatchPixels / std::max<std::size_t>(width, 1)));
    for (int first = 0; first < count; first += batch) {
      const int n = std::min(batch, count - first);
      packed_.resize(row_bytes * static_cast<std::size_t>(n));
      std::atomic<bool> foreign{false};
      std::mutex used_mutex;
      RenderInBands(n, BandCount(static_cast<std::size_t>(n) * width, n, kAutoThreads),
                    [&](int begin, int end) {
                      std::array<bool, 256> used{};
                      std::array<bool, 256>* marks = used_ != nullptr ? &used : nullptr;
                      for (auto y = static_cast<std::size_t>(begin);
                           y < static_cast<std::size_t>(end); ++y) {
                        std::uint8_t* row = packed_.data() + y * row_bytes;
                        row[0] = 0;  // filter: none
                        const std::size_t at = (static_cast<std::size_t>(first) + y) * width;
                        if (!PackPngRow(rows.subspan(at, width), layout_, row + 1, marks))
                          foreign = true;
                      }
                      if (marks == nullptr) return;
                      const std::lock_guard lock(used_mutex);
                      for (std::size_t k = 0; k < used.size(); ++k)
                        (*used_)[k] = (*used_)[k] || used[k];
                    });
      if (foreign)
        return Status::Error("a row holds a colour that the picture's first pass did not");
      if (Status status = idat_.Write(packed_); !status.ok()) return status;
    }
    return Status::Ok();
  }

  Status Finish() override {
    if (Status status = idat_.Finish(); !status.ok()) return status;
    return WriteChunk(sink_, "IEND", {}) ? Status::Ok() : SinkFailure(sink_);
  }

 private:
  ByteSink& sink_;
  const PngLayout& layout_;
  std::array<bool, 256>* used_;  // or null
  IdatStream idat_;
  std::size_t row_bytes_ = 0;         // a packed row and its filter byte
  std::vector<std::uint8_t> packed_;  // the rows of a batch, packed
};

}  // namespace

StatusOr<std::unique_ptr<RowWriter>> OpenPngRowWriter(ByteSink& sink, int width, int height,
                                                      const PngLayout& layout, int compression,
                                                      std::array<bool, 256>* used) {
  if (layout.kind == PngLayout::Kind::kPalette || layout.kind == PngLayout::Kind::kGrey) {
    auto writer = std::make_unique<PackedRowWriter>(sink, layout, compression, used);
    if (Status status = writer->Start(width, height); !status.ok()) return status;
    return std::unique_ptr<RowWriter>(std::move(writer));
  }
  auto writer = std::make_unique<ColourRowWriter>(sink, width, height, false, compression);
  if (Status status = writer->Start(); !status.ok()) return status;
  return std::unique_ptr<RowWriter>(std::move(writer));
}

Status WritePng(const Surface& picture, ByteSink& sink, const SaveOptions& options) {
  const bool has_alpha = options.alpha.size() == picture.pixel_count();
  PngLayout layout;
  if (has_alpha || (options.palette.empty() && options.level_grid.empty())) {
    layout = ChoosePngLayout(picture, has_alpha);
  } else {
    ColourIndex colours;
    colours.AddAll(picture.Pixels());
    layout = options.palette.empty() ? PngLayoutOnGrid(std::move(colours), options.level_grid)
                                     : PngLayoutWithPalette(std::move(colours), options.palette);
  }
  const int compression = std::clamp(options.png_compression, 0, 9);
  if (layout.kind != PngLayout::Kind::kRgba) {
    // The rows go through the writer that takes them a few at a time, so
    // that a picture written whole and one written as it is rendered are
    // the same file.
    StatusOr<std::unique_ptr<RowWriter>> writer =
        OpenPngRowWriter(sink, picture.width(), picture.height(), layout, compression);
    if (!writer.ok()) return writer.status();
    if (picture.height() > 0) {
      if (Status status = (*writer)->WriteRows(0, picture.height(), picture.Pixels()); !status.ok())
        return status;
    }
    return (*writer)->Finish();
  }
  ColourRowWriter writer(sink, picture.width(), picture.height(), true, compression);
  if (Status status = writer.Start(); !status.ok()) return status;
  if (Status status = writer.WriteRows(picture.height(), picture.Pixels(), options.alpha);
      !status.ok())
    return status;
  return writer.Finish();
}

}  // namespace tramelle::detail
