// Modified random dithering: a per-pixel threshold field that starts as the
// white-noise thresholds and is smoothed in one raster pass, then squeezed
// into 12..223 and used for all three channels of its pixel.
//
// The pass visits the elements row by row from the top, each row from left
// to right. A visit clamps the element to 10..245 (stored back), takes half
// its deviation from 128, H = (128 - F) / 2, and adds (3H)/4 to the right
// neighbour, (2H)/4 to the one below and H/4 to the one below and to the
// right, all divisions truncating toward zero. The shares land before their
// targets are visited, so every element is seen with the shares of its left,
// upper and upper-left neighbours in it; shares aimed past the last column
// or row are dropped. The final threshold is trunc(3.2 + 0.9 * F), which
// equals (9F + 32) / 10.
//
// Reads the source; writes every pixel of the canvas, which has the source's
// size, and the whole field. The field has one element per pixel, (x, y) at
// x * height + y. Touches no matrix of the store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "dither/row_band_renderer.h"
#include "dither/strength.h"
#include "matrix/level_counts.h"
#include "matrix/quantizer.h"
#include "matrix/random_source.h"
#include "surface/surface.h"

namespace tramelle {

inline constexpr int kFieldLow = 10;
inline constexpr int kFieldHigh = 245;
inline constexpr int kFieldCentre = 128;

namespace detail {

inline constexpr int kSmoothingPasses = 1;
inline constexpr double kMappingBase = 65.0;
inline constexpr double kMappingMargin = 0.05;

// What the smoothing pass does at one element: the clamped value it stores
// back and the shares it hands on.
struct FieldVisit {
  int value;
  int right;
  int below;
  int below_right;
};

constexpr FieldVisit VisitFieldElement(int value_at_visit) {
  int f = value_at_visit;
  if (f < kFieldLow) {
    f = kFieldLow;
  } else if (f > kFieldHigh) {
    f = kFieldHigh;
  }
  const int deviation = kFieldCentre - f;
  const int half = static_cast<int>(deviation * (1.0 / (kSmoothingPasses + 1)));
  return {f, (3 * half) / 4, (2 * half) / 4, half / 4};
}

}  // namespace detail

// The threshold of a smoothed field value.
constexpr int FieldThreshold(int value) {
  using detail::kMappingBase;
  using detail::kMappingMargin;
  return static_cast<int>((kMappingBase - 1.0) * kMappingMargin +
                          (1.0 - 2.0 * kMappingMargin) * value);
}

constexpr std::size_t FieldIndex(int x, int y, int height) {
  return static_cast<std::size_t>(x) * static_cast<std::size_t>(height) +
         static_cast<std::size_t>(y);
}

// The threshold that decided pixel (x, y) of a picture `height` pixels high,
// read from the field a run left behind.
inline int ModifiedRandomThresholdAt(const std::vector<std::int32_t>& field, int x, int y,
                                     int height) {
  return FieldThreshold(field[FieldIndex(x, y, height)]);
}

// Fills `field` (width x height, at FieldIndex) with the thresholds a
// white-noise run of the same size would use, pixel for pixel (seeded with 7,
// one draw per element in raster order), smooths it in one pass
// (VisitFieldElement at every element in raster order, each handing its
// shares to the right, below and below right), maps it with FieldThreshold
// and decides every pixel with it: all row by row in one pass. Seeds `random` with 7; afterwards it
// stands where one draw per pixel would have left it. The run is one pass
// in raster order, so it takes no thread count.
struct ModifiedRandomParams {
  RandomSource& random;
  std::vector<std::int32_t>& field;
  Light light = Light::kSrgb;       // how each value is placed between its levels
  double strength = kFullStrength;  // see dither/strength.h
};

void RenderModifiedRandom(const Surface& source, Surface& canvas, const ChannelCounts& counts,
                          const ModifiedRandomParams& params);

// The same render of a width x height picture a band of rows at a time, in
// order from the top, in `light`, without keeping the field. Seeds `random`
// and leaves it at once where the whole render leaves it.
std::unique_ptr<RowBandRenderer> MakeModifiedRandomBands(int width, int height,
                                                         const ChannelCounts& counts,
                                                         RandomSource& random, Light light,
                                                         double strength = kFullStrength);

// The same pass in order from the top, handing each row's thresholds to
// `decide` (thresholds, the row's source pixels, its canvas pixels) instead
// of deciding levels: for rendering to a palette. Seeds `random` and leaves
// it as MakeModifiedRandomBands does.
using ThresholdRowDecision =
    std::function<void(std::span<const std::uint8_t> thresholds, std::span<const ColourWord> in,
                       std::span<ColourWord> out)>;
std::unique_ptr<RowBandRenderer> MakeModifiedRandomThresholdBands(int width, int height,
                                                                  RandomSource& random,
                                                                  ThresholdRowDecision decide);

}  // namespace tramelle
