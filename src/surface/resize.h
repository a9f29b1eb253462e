// Changing a picture's size: resampling in linear light, fitting into a box,
// and whole-factor enlargement by nearest neighbour.
//
// Resampling decodes every channel through the sRGB transfer function,
// filters in linear light and encodes the result back to 8-bit sRGB, so
// fine detail keeps its brightness: one-pixel black and white lines halved
// give the grey that shines as bright as the lines did (188), not their
// numeric mean (128). The filter is stb_image_resize's (Debian's libstb-dev):
// Mitchell-Netravali (B = C = 1/3) along an axis that shrinks, Catmull-Rom
// along one that grows or keeps its size (so an axis scaled by 1 keeps its
// pixels); the picture's edge pixels are repeated beyond it.
// Output pixel n along an axis samples the source at (n + 1/2) / scale.
//
// A resampling is made in bands of kResampleBandRows output rows whose edges
// depend on the output alone, each band from the source rows under its
// filter's support and nothing else, so that a picture read a few rows at a
// time (ResampleBand) comes out byte for byte as one held whole (Resample),
// whatever the number of threads.
//
// Every function reads `picture` and returns a new surface; none changes its
// argument. A size over the limits, or a missing size, is refused with a
// message before any pixel memory is taken.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "base/status_or.h"
#include "surface/surface.h"

namespace tramelle {

// How a picture goes into a box of another aspect ratio.
enum class Fit {
  kContain,  // the whole picture, as large as fits; the rest of the box is background
  kCover,    // the box filled; what sticks out is cut off evenly on both sides
  kStretch,  // the box filled by scaling each axis on its own
};

// The fits by the names the front ends give them, in this order.
struct FitName {
  std::string_view name;
  Fit fit;
};
inline constexpr std::array<FitName, 3> kFitNames = {{
    {"contain", Fit::kContain},
    {"cover", Fit::kCover},
    {"stretch", Fit::kStretch},
}};

struct ResizeRequest {
  int width = 0;   // 0: from `height` and the picture's aspect ratio
  int height = 0;  // 0: from `width` and the picture's aspect ratio
  Fit fit = Fit::kContain;
  ColourWord background = kWhite;  // what kContain pads with
};

// The largest picture a size step makes, the same as a picture file may hold.
struct SizeLimits {
  int max_edge = 16384;
  std::int64_t max_pixels = 70'000'000;
};

struct PixelSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// Rows first..end-1.
struct RowSpan {
  int first = 0;
  int end = 0;
  int count() const { return end - first; }
  friend bool operator==(const RowSpan&, const RowSpan&) = default;
};

// A resampling of a `from` picture to `to`: output pixel (x, y) samples the
// source at ((x + 1/2 + x_shift) / x_scale, (y + 1/2 + y_shift) / y_scale).
struct Resampling {
  PixelSize from;
  PixelSize to;
  double x_scale = 1;
  double y_scale = 1;
  double x_shift = 0;
  double y_shift = 0;
};

// Each axis scaled by its own factor, unshifted.
Resampling StretchTo(PixelSize from, PixelSize to);

inline constexpr int kResampleBandRows = 32;

int ResampleBandCount(const Resampling& resampling);
// The output rows of band `band`, 0 <= band < ResampleBandCount.
RowSpan OutputRowsOfBand(const Resampling& resampling, int band);
// The source rows band `band` reads; the spans of later bands neither start
// nor end before those of earlier ones.
RowSpan SourceRowsOfBand(const Resampling& resampling, int band);

// The working memory of the resampler, kept from one band to the next by
// whoever resamples them, so that a run of bands asks the allocator once.
class ResampleScratch {
 public:
  void* Bytes(std::size_t size);

 private:
  std::unique_ptr<std::byte[]> bytes_;
  std::size_t size_ = 0;
};

// Makes the output rows of band `band` in `out` (their count x to.width
// pixels) from `rows`, the source rows SourceRowsOfBand names, in order.
void ResampleBand(const Resampling& resampling, int band, std::span<const ColourWord> rows,
                  std::span<ColourWord> out, ResampleScratch& scratch);

// The whole resampling of `picture`, of size resampling.from; the bands run
// on several threads.
Surface Resample(const Surface& picture, const Resampling& resampling);

// How a request fits a picture into its box: the resampled picture, of size
// resampling.to, lies in the box from (left, top); kContain pads the rest
// with `background`.
struct ResizePlan {
  PixelSize box;
  Resampling resampling;
  int left = 0;
  int top = 0;
  ColourWord background = kWhite;
};

// The plan of `request` for a picture of size `from`; a missing size, or a
// box over the limits, is refused.
StatusOr<ResizePlan> PlanResize(PixelSize from, const ResizeRequest& request,
                                const SizeLimits& limits = {});

// The box a request asks of a picture of size `from`: a side given as 0
// follows the other in the picture's aspect ratio, rounded to the nearest
// whole pixel and at least 1.
PixelSize ResizeBox(PixelSize from, const ResizeRequest& request);

// The picture resampled in linear light to exactly width x height, each
// axis scaled by its own factor; both sizes positive.
Surface ResampleLinear(const Surface& picture, int width, int height);

// The picture fitted into the request's box as its fit says.
StatusOr<Surface> Resize(const Surface& picture, const ResizeRequest& request,
                         const SizeLimits& limits = {});

// Refuses a factor below 1, or one that makes a picture of `size` larger
// than the limits, as ScaleNearest does.
Status CheckScale(PixelSize size, int factor, const SizeLimits& limits = {});

// Every pixel repeated as a factor x factor block; factor 1 or more.
StatusOr<Surface> ScaleNearest(const Surface& picture, int factor, const SizeLimits& limits = {});

}  // namespace tramelle
