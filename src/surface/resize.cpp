#include "surface/resize.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

#include "surface/row_bands.h"

namespace tramelle {
namespace {
void* ScratchBytes(std::size_t size, void* scratch) {
  return static_cast<ResampleScratch*>(scratch)->Bytes(size);
}
}  // namespace
}  // namespace tramelle

// Every call is given a scratch (ResampleBand), which owns the memory.
#define STBIR_MALLOC(size, scratch) ::tramelle::ScratchBytes(size, scratch)
#define STBIR_FREE(bytes, scratch) ((void)(bytes), (void)(scratch))
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#include <stb/stb_image_resize.h>

namespace tramelle {
namespace {

// stb reads a colour word as four bytes red, green, blue, zero; the zero
// byte stays zero through the transfer function and the filter.
static_assert(std::endian::native == std::endian::little);
constexpr int kChannels = 4;

// Mitchell-Netravali where an axis shrinks, against aliasing; Catmull-Rom
// where it grows or keeps its size, which interpolates, so that an axis
// scaled by 1 keeps its pixels.
stbir_filter FilterFor(double scale) {
  return scale < 1 ? STBIR_FILTER_MITCHELL : STBIR_FILTER_CATMULLROM;
}

int Rounded(double value) { return static_cast<int>(std::lround(value)); }

// How far from an output row's centre, in source rows, its filter reaches:
// both filters reach 2 pixels of the wider of the two grids.
double SourceReach(double scale) { return 2 / std::min(scale, 1.0); }

// Beyond the reach, so that the rounding of the resampler's own sums never
// asks for a row outside a band's span.
constexpr int kSpareRows = 2;

}  // namespace

Resampling StretchTo(PixelSize from, PixelSize to) {
  return {.from = from,
          .to = to,
          .x_scale = static_cast<double>(to.width) / from.width,
          .y_scale = static_cast<double>(to.height) / from.height};
}

int ResampleBandCount(const Resampling& resampling) {
  return (resampling.to.height + kResampleBandRows - 1) / kResampleBandRows;
}

RowSpan OutputRowsOfBand(const Resampling& resampling, int band) {
  return {band * kResampleBandRows, std::min(resampling.to.height, (band + 1) * kResampleBandRows)};
}

RowSpan SourceRowsOfBand(const Resampling& resampling, int band) {
  const RowSpan rows = OutputRowsOfBand(resampling, band);
  const double reach = SourceReach(resampling.y_scale);
  const double top = (rows.first + 0.5 + resampling.y_shift) / resampling.y_scale - reach;
  const double bottom = (rows.end - 0.5 + resampling.y_shift) / resampling.y_scale + reach;
  const int height = resampling.from.height;
  const auto clamped = [height](double row) {
    return static_cast<int>(std::clamp(row, 0.0, static_cast<double>(height)));
  };
  return {std::min(clamped(std::floor(top) - kSpareRows), height - 1),
          std::max(clamped(std::ceil(bottom) + kSpareRows), 1)};
}

// The band is resampled from its span alone, as a picture of the span's
// rows, its first output row at the top: the rows beyond the span lie
// outside the reach of every row of the band, and the span ends where the
// picture ends wherever a row of the band reaches past the picture's edge,
// so the resampler's repeated edge rows are the picture's.
void* ResampleScratch::Bytes(std::size_t size) {
  if (size > size_) {
    bytes_.reset(new std::byte[size]);
    size_ = size;
  }
  return bytes_.get();
}

void ResampleBand(const Resampling& resampling, int band, std::span<const ColourWord> rows,
                  std::span<ColourWord> out, ResampleScratch& scratch) {
  const RowSpan made = OutputRowsOfBand(resampling, band);
  const RowSpan read = SourceRowsOfBand(resampling, band);
  const int in_stride = resampling.from.width * kChannels;
  const int out_stride = resampling.to.width * kChannels;
  const double y_shift = resampling.y_shift + made.first - read.first * resampling.y_scale;
  stbir_resize_subpixel(rows.data(), resampling.from.width, read.count(), in_stride, out.data(),
                        resampling.to.width, made.count(), out_stride, STBIR_TYPE_UINT8, kChannels,
                        STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP,
                        FilterFor(resampling.x_scale), FilterFor(resampling.y_scale),
                        STBIR_COLORSPACE_SRGB, &scratch, static_cast<float>(resampling.x_scale),
                        static_cast<float>(resampling.y_scale),
                        static_cast<float>(resampling.x_shift), static_cast<float>(y_shift));
}

Surface Resample(const Surface& picture, const Resampling& resampling) {
  Surface out = Surface::Uninitialized(resampling.to.width, resampling.to.height);
  const std::size_t work = std::max(picture.pixel_count(), out.pixel_count());
  const int band_count = ResampleBandCount(resampling);
  const int threads = detail::BandCount(work, band_count, kAutoThreads);
  const auto width = static_cast<std::size_t>(picture.width());
  const auto out_width = static_cast<std::size_t>(out.width());
  detail::RenderInBands(band_count, threads, [&](int first_band, int end_band) {
    ResampleScratch scratch;
    for (int band = first_band; band < end_band; ++band) {
      const RowSpan read = SourceRowsOfBand(resampling, band);
      const RowSpan made = OutputRowsOfBand(resampling, band);
      ResampleBand(resampling, band,
                   picture.Pixels().subspan(static_cast<std::size_t>(read.first) * width,
                                            static_cast<std::size_t>(read.count()) * width),
                   out.Pixels().subspan(static_cast<std::size_t>(made.first) * out_width,
                                        static_cast<std::size_t>(made.count()) * out_width),
                   scratch);
    }
  });
  return out;
}

namespace {

Status CheckSize(std::int64_t width, std::int64_t height, const SizeLimits& limits) {
  if (width <= 0 || height <= 0) {
    return Status::Refused("a size needs a width or a height", "サイズには幅か高さが必要です");
  }
  const std::string text = std::to_string(width) + "x" + std::to_string(height);
  if (width > limits.max_edge || height > limits.max_edge || width * height > limits.max_pixels) {
    return Status::Refused(
        "a picture of " + text + " is larger than the limit of " + std::to_string(limits.max_edge) +
            " pixels a side and " + std::to_string(limits.max_pixels) + " pixels",
        text + " の画像は上限（一辺 " + std::to_string(limits.max_edge) + " ピクセル、計 " +
            std::to_string(limits.max_pixels) + " ピクセル）を超えています");
  }
  return Status::Ok();
}

}  // namespace

PixelSize ResizeBox(PixelSize from, const ResizeRequest& request) {
  PixelSize box{request.width, request.height};
  if (box.width <= 0 && box.height > 0) {
    box.width = std::max(1, Rounded(static_cast<double>(from.width) * box.height / from.height));
  } else if (box.height <= 0 && box.width > 0) {
    box.height = std::max(1, Rounded(static_cast<double>(from.height) * box.width / from.width));
  }
  return box;
}

Surface ResampleLinear(const Surface& picture, int width, int height) {
  return Resample(picture, StretchTo({picture.width(), picture.height()}, {width, height}));
}

StatusOr<ResizePlan> PlanResize(PixelSize from, const ResizeRequest& request,
                                const SizeLimits& limits) {
  const PixelSize box = ResizeBox(from, request);
  if (Status status = CheckSize(box.width, box.height, limits); !status.ok()) return status;
  ResizePlan plan{.box = box, .resampling = StretchTo(from, box), .background = request.background};
  if (request.fit == Fit::kStretch || request.width <= 0 || request.height <= 0) return plan;
  const double x_scale = plan.resampling.x_scale;
  const double y_scale = plan.resampling.y_scale;
  if (request.fit == Fit::kCover) {
    // One scale for both axes; the scaled picture is centred on the box.
    const double scale = std::max(x_scale, y_scale);
    plan.resampling = {.from = from,
                       .to = box,
                       .x_scale = scale,
                       .y_scale = scale,
                       .x_shift = (from.width * scale - box.width) / 2,
                       .y_shift = (from.height * scale - box.height) / 2};
    return plan;
  }
  const double scale = std::min(x_scale, y_scale);
  const PixelSize inner{std::clamp(Rounded(from.width * scale), 1, box.width),
                        std::clamp(Rounded(from.height * scale), 1, box.height)};
  plan.resampling = StretchTo(from, inner);
  plan.left = (box.width - inner.width) / 2;
  plan.top = (box.height - inner.height) / 2;
  return plan;
}

StatusOr<Surface> Resize(const Surface& picture, const ResizeRequest& request,
                         const SizeLimits& limits) {
  StatusOr<ResizePlan> plan = PlanResize({picture.width(), picture.height()}, request, limits);
  if (!plan.ok()) return plan.status();
  Surface inner = Resample(picture, plan->resampling);
  if (plan->resampling.to == plan->box) return inner;
  Surface out = Surface::Uninitialized(plan->box.width, plan->box.height);
  out.Fill(plan->background);
  for (int y = 0; y < inner.height(); ++y) {
    std::copy(inner.Row(y).begin(), inner.Row(y).end(),
              out.Row(plan->top + y).begin() + plan->left);
  }
  return out;
}

Status CheckScale(PixelSize size, int factor, const SizeLimits& limits) {
  if (factor < 1) {
    return Status::Refused(
        "a scale needs a whole factor of 1 or more, not " + std::to_string(factor),
        "倍率は 1 以上の整数です（" + std::to_string(factor) + " は不可）");
  }
  return CheckSize(std::int64_t{size.width} * factor, std::int64_t{size.height} * factor, limits);
}

StatusOr<Surface> ScaleNearest(const Surface& picture, int factor, const SizeLimits& limits) {
  const PixelSize size{picture.width(), picture.height()};
  if (Status status = CheckScale(size, factor, limits); !status.ok()) return status;
  const PixelSize scaled{size.width * factor, size.height * factor};
  Surface out = Surface::Uninitialized(scaled.width, scaled.height);
  for (int y = 0; y < size.height; ++y) {
    std::span<ColourWord> first = out.Row(y * factor);
    const std::span<const ColourWord> row = picture.Row(y);
    for (int x = 0; x < size.width; ++x) {
      std::fill_n(first.begin() + std::ptrdiff_t{x} * factor, factor, row[x]);
    }
    for (int copy = 1; copy < factor; ++copy) {
      std::copy(first.begin(), first.end(), out.Row(y * factor + copy).begin());
    }
  }
  return out;
}

}  // namespace tramelle
