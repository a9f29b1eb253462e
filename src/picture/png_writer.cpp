// PNG files written in the smallest exact layout (png_layout.h). Palette
// and grey pictures are written here chunk by chunk, their rows packed and
// compressed as they come (idat_stream.h); full colour goes through libpng.
// Pictures without alpha are written a few rows at a time, whether they are
// held whole or not, so that both give the same file.
#include <png.h>

#include <algorithm>
#include <memory>
#include <span>
#include <vector>

#include "picture/internal/idat_stream.h"
#include "picture/internal/libpng_session.h"
#include "picture/internal/picture_formats.h"
#include "picture/internal/png_chunks.h"
#include "picture/internal/png_layout.h"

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

Status EncodingFailure(const ByteSink& sink) {
  std::string error = sink.error();
  return Status::Error(error.empty() ? "the picture cannot be encoded" : error);
}

// longjmp target. The header of an RGB or RGBA picture, before
// png_write_info.
bool WriteHeader(png_structp png, png_infop info, int width, int height, PngLayout::Kind kind,
                 int compression) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               ColourTypeOf(kind), PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, compression);
  return true;
}

// longjmp target. RGBA rows, made in `row`, four bytes a pixel.
bool WriteRgbaRows(png_structp png, png_infop info, const Surface& picture,
                   std::span<const std::uint8_t> alpha, std::uint8_t* row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_info(png, info);
  const auto width = static_cast<std::size_t>(picture.width());
  for (int y = 0; y < picture.height(); ++y) {
    const std::span<const ColourWord> pixels = picture.Row(y);
    for (std::size_t x = 0; x < width; ++x) {
      const ColourWord c = pixels[x];
      row[4 * x] = static_cast<std::uint8_t>(RedOf(c));
      row[4 * x + 1] = static_cast<std::uint8_t>(GreenOf(c));
      row[4 * x + 2] = static_cast<std::uint8_t>(BlueOf(c));
      row[4 * x + 3] = alpha[static_cast<std::size_t>(y) * width + x];
    }
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  return true;
}

// longjmp target.
bool StartRgbRows(png_structp png, png_infop info, int width, int height, int compression) {
  if (!WriteHeader(png, info, width, height, PngLayout::Kind::kRgb, compression)) return false;
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_info(png, info);
  png_set_filler(png, 0, PNG_FILLER_AFTER);  // drops the colour word's zero byte
  return true;
}

// longjmp target.
bool WriteRgbRows(png_structp png, std::span<const ColourWord> rows, int count) {
  if (setjmp(png_jmpbuf(png))) return false;
  const std::size_t width = rows.size() / static_cast<std::size_t>(count);
  for (int k = 0; k < count; ++k) {
    png_write_row(
        png, reinterpret_cast<png_const_bytep>(rows.data() + static_cast<std::size_t>(k) * width));
  }
  return true;
}

// longjmp target.
bool EndRows(png_structp png) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_end(png, nullptr);
  return true;
}

// Full colour, through libpng.
class RgbRowWriter final : public RowWriter {
 public:
  explicit RgbRowWriter(ByteSink& sink) : sink_(sink), session_(sink) {}

  Status Start(int width, int height, int compression) {
    if (session_.info() == nullptr) return SinkFailure(sink_);
    if (!StartRgbRows(session_.png(), session_.info(), width, height, compression))
      return SinkFailure(sink_);
    return Status::Ok();
  }

  bool AnyOrder() const override { return false; }

  Status WriteRows(int, int count, std::span<const ColourWord> rows) override {
    return WriteRgbRows(session_.png(), rows, count) ? Status::Ok() : EncodingFailure(sink_);
  }

  Status Finish() override {
    return EndRows(session_.png()) ? Status::Ok() : EncodingFailure(sink_);
  }

 private:
  ByteSink& sink_;
  PngWriteSession session_;
};

// A palette or grey picture, chunk by chunk: rows packed, no filters (they
// only help where neighbouring samples are near in value, never between
// palette indices), compressed as they come.
class PackedRowWriter final : public RowWriter {
 public:
  PackedRowWriter(ByteSink& sink, const PngLayout& layout, int level)
      : sink_(sink), layout_(layout), idat_(sink, level) {}

  // The signature and the chunks before the pixel data.
  Status Start(int width, int height) {
    row_.resize(
        (static_cast<std::size_t>(width) * static_cast<std::size_t>(layout_.bit_depth) + 7) / 8 +
        1);
    std::vector<std::uint8_t> header;
    AppendBe32(header, static_cast<std::uint32_t>(width));
    AppendBe32(header, static_cast<std::uint32_t>(height));
    header.push_back(static_cast<std::uint8_t>(layout_.bit_depth));
    header.push_back(static_cast<std::uint8_t>(ColourTypeOf(layout_.kind)));
    header.insert(header.end(), {0, 0, 0});  // deflate, adaptive filters, not interlaced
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
    for (int k = 0; k < count; ++k) {
      row_[0] = 0;  // filter: none
      if (!PackPngRow(rows.subspan(static_cast<std::size_t>(k) * width, width), layout_,
                      row_.data() + 1)) {
        return Status::Error("a row holds a colour that the picture's first pass did not");
      }
      if (Status status = idat_.Write(row_); !status.ok()) return status;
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
  IdatStream idat_;
  std::vector<std::uint8_t> row_;  // one packed row and its filter byte
};

}  // namespace

StatusOr<std::unique_ptr<RowWriter>> OpenPngRowWriter(ByteSink& sink, int width, int height,
                                                      const PngLayout& layout, int compression) {
  if (layout.kind == PngLayout::Kind::kPalette || layout.kind == PngLayout::Kind::kGrey) {
    auto writer = std::make_unique<PackedRowWriter>(sink, layout, compression);
    if (Status status = writer->Start(width, height); !status.ok()) return status;
    return std::unique_ptr<RowWriter>(std::move(writer));
  }
  auto writer = std::make_unique<RgbRowWriter>(sink);
  if (Status status = writer->Start(width, height, compression); !status.ok()) return status;
  return std::unique_ptr<RowWriter>(std::move(writer));
}

Status WritePng(const Surface& picture, ByteSink& sink, const SaveOptions& options) {
  const bool has_alpha = options.alpha.size() == picture.pixel_count();
  const PngLayout layout = ChoosePngLayout(picture, has_alpha);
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
  std::vector<std::uint8_t> row(4 * static_cast<std::size_t>(picture.width()));
  PngWriteSession session(sink);
  if (session.info() == nullptr) return Status::Error("not enough memory to encode the picture");
  if (WriteHeader(session.png(), session.info(), picture.width(), picture.height(), layout.kind,
                  compression) &&
      WriteRgbaRows(session.png(), session.info(), picture, options.alpha, row.data())) {
    return Status::Ok();
  }
  return EncodingFailure(sink);
}

}  // namespace tramelle::detail
