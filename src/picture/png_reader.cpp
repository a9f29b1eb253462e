// PNG pictures read whole and a few rows at a time, both through one
// decoder (png_decoder.h): the whole picture is the rows in a loop, or, for
// an interlaced picture, which is whole only after its last pass, every
// pass at once. Transparency is laid over white, its alpha kept aside.
#include <memory>
#include <vector>

#include "picture/internal/picture_formats.h"
#include "picture/internal/png_decoder.h"

namespace tramelle::detail {
namespace {

// Keeps the alpha bytes of rows of R, G, B, A pixels in `alpha`, then lays
// the rows over white.
void SplitAlpha(std::span<ColourWord> rows, std::uint8_t* alpha) {
  for (std::size_t x = 0; x < rows.size(); ++x) alpha[x] = static_cast<std::uint8_t>(rows[x] >> 24);
  RgbaOverWhite(rows);
}

// The rows of a picture that is not interlaced, handed out in order from
// the top.
class PngRows final : public RowReader {
 public:
  explicit PngRows(ByteSource& source) : source_(source) {}

  // Reads the chunks before the pixel data; an interlaced picture is read
  // no further.
  Status Open() {
    decoder_ = std::make_unique<PngDecoder>(source_);
    if (Status status = decoder_->Open(kNoLimits); !status.ok()) return status;
    SetExtents(decoder_->width(), decoder_->height());
    SetTags(decoder_->orientation(), decoder_->colour_profile());
    next_row_ = 0;
    return Status::Ok();
  }

  bool interlaced() const { return decoder_->interlaced(); }

  bool AnyOrder() const override { return false; }

  Status ReadRows(int first_row, int count, std::span<ColourWord> out) override {
    if (first_row != next_row_) return Status::Error(kCorruptData);
    next_row_ += count;
    if (Status status = decoder_->ReadNextRows(out); !status.ok()) return status;
    if (decoder_->alpha()) RgbaOverWhite(out);
    return Status::Ok();
  }

 private:
  ByteSource& source_;
  std::unique_ptr<PngDecoder> decoder_;
  int next_row_ = 0;
};

}  // namespace

Status ReadPng(ByteSource& source, const PictureLimits& limits, Surface& picture,
               PictureExtras& extras) {
  PngDecoder decoder(source);
  if (Status status = decoder.Open(limits); !status.ok()) return status;
  Surface decoded = Surface::Uninitialized(decoder.width(), decoder.height());
  std::vector<std::uint8_t> alpha(decoder.alpha() ? decoded.pixel_count() : 0);
  const auto width = static_cast<std::size_t>(decoded.width());
  if (decoder.interlaced()) {
    if (Status status = decoder.ReadPasses(decoded); !status.ok()) return status;
    if (decoder.alpha()) SplitAlpha(decoded.Pixels(), alpha.data());
  } else {
    for (int y = 0; y < decoded.height(); ++y) {
      if (Status status = decoder.ReadNextRows(decoded.Row(y)); !status.ok()) return status;
      if (decoder.alpha())
        SplitAlpha(decoded.Row(y), alpha.data() + static_cast<std::size_t>(y) * width);
    }
  }
  picture = std::move(decoded);
  extras.alpha = std::move(alpha);
  extras.colour_profile = decoder.colour_profile();
  extras.orientation = decoder.orientation();
  return Status::Ok();
}

StatusOr<std::unique_ptr<RowReader>> OpenPngRows(ByteSource& source, const RowOpening& how) {
  auto rows = std::make_unique<PngRows>(source);
  if (Status status = rows->Open(); !status.ok()) return status;
  if (rows->interlaced()) {
    rows.reset();
    return HoldWholePicture(source, PictureFormat::kPng, how);
  }
  return std::unique_ptr<RowReader>(std::move(rows));
}

}  // namespace tramelle::detail
