#include "surface/resize.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

#include "surface/row_bands.h"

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

// Output rows first_row..end_row-1 of a resampling in which output pixel
// (x, y) samples the source at ((x + 1/2 + x_shift) / x_scale,
// (y + 1/2 + y_shift) / y_scale).
void ResampleRows(const Surface& picture, Surface& out, double x_scale, double y_scale,
                  double x_shift, double y_shift, int first_row, int end_row) {
  const auto stride = [](const Surface& s) { return s.width() * kChannels; };
  stbir_resize_subpixel(picture.Pixels().data(), picture.width(), picture.height(), stride(picture),
                        out.Row(first_row).data(), out.width(), end_row - first_row, stride(out),
                        STBIR_TYPE_UINT8, kChannels, STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP,
                        STBIR_EDGE_CLAMP, FilterFor(x_scale), FilterFor(y_scale),
                        STBIR_COLORSPACE_SRGB, nullptr, static_cast<float>(x_scale),
                        static_cast<float>(y_scale), static_cast<float>(x_shift),
                        static_cast<float>(y_shift + first_row));
}

// A resampling of the whole output, in bands of rows on several threads:
// each band reads only the source rows its filter reaches.
Surface Resample(const Surface& picture, int width, int height, double x_scale, double y_scale,
                 double x_shift, double y_shift) {
  Surface out = Surface::Uninitialized(width, height);
  const std::size_t work = std::max(picture.pixel_count(), out.pixel_count());
  const int bands = detail::BandCount(work, height, kAutoThreads);
  detail::RenderInBands(height, bands, [&](int first_row, int end_row) {
    ResampleRows(picture, out, x_scale, y_scale, x_shift, y_shift, first_row, end_row);
  });
  return out;
}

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
  return Resample(picture, width, height, static_cast<double>(width) / picture.width(),
                  static_cast<double>(height) / picture.height(), 0, 0);
}

StatusOr<Surface> Resize(const Surface& picture, const ResizeRequest& request,
                         const SizeLimits& limits) {
  const PixelSize from{picture.width(), picture.height()};
  const PixelSize box = ResizeBox(from, request);
  if (Status status = CheckSize(box.width, box.height, limits); !status.ok()) return status;
  const double x_scale = static_cast<double>(box.width) / from.width;
  const double y_scale = static_cast<double>(box.height) / from.height;
  if (request.fit == Fit::kStretch || request.width <= 0 || request.height <= 0) {
    return ResampleLinear(picture, box.width, box.height);
  }
  if (request.fit == Fit::kCover) {
    // One scale for both axes; the scaled picture is centred on the box.
    const double scale = std::max(x_scale, y_scale);
    return Resample(picture, box.width, box.height, scale, scale,
                    (from.width * scale - box.width) / 2, (from.height * scale - box.height) / 2);
  }
  const double scale = std::min(x_scale, y_scale);
  const int inner_width = std::clamp(Rounded(from.width * scale), 1, box.width);
  const int inner_height = std::clamp(Rounded(from.height * scale), 1, box.height);
  const Surface inner = ResampleLinear(picture, inner_width, inner_height);
  Surface out = Surface::Uninitialized(box.width, box.height);
  out.Fill(request.background);
  const int left = (box.width - inner_width) / 2;
  const int top = (box.height - inner_height) / 2;
  for (int y = 0; y < inner_height; ++y) {
    std::copy(inner.Row(y).begin(), inner.Row(y).end(), out.Row(top + y).begin() + left);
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
