/*
 * Refuses tone settings outside their ranges and applies accepted ones to a picture in place. The
 * per-channel steps are worked out once for the 256 possible levels, so each pixel costs only
 * table lookups, plus a mix with its luma when saturation is not 1. CheckTone comes first: the
 * arithmetic in ApplyTone relies on the ranges it enforces.
 */
#include "surface/tone.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <string>

#include "surface/row_bands.h"

namespace tramelle {
namespace {

double Cut(double v) { return std::clamp(v, 0.0, 1.0); }

// The cut comes before rounding, so the result fits a byte; lround takes halves away from zero, so
// 0.5 * 255 = 127.5 gives 128.
int Byte(double v) { return static_cast<int>(std::lround(Cut(v) * 255)); }

double Contrast(double v, double c) {
  // The formula below would divide by zero at c = 1. Just short of that it only steepens: c = 0.5
  // gives a slope of 1.5 / 0.5 = 3, taking 0.6 to 0.8.
  if (c >= 1) return v < 0.5 ? 0 : v > 0.5 ? 1 : 0.5;
  return 0.5 + (v - 0.5) * (1 + c) / (1 - c);
}

// The per-channel steps before saturation, as values in 0..1.
std::array<double, 256> ChannelTable(const Tone& tone) {
  std::array<double, 256> table{};
  for (int v = 0; v < 256; ++v) {
    double x = Cut(v / 255.0 + tone.brightness);
    x = Cut(Contrast(x, tone.contrast));
    table[static_cast<std::size_t>(v)] = Cut(std::pow(x, 1 / tone.gamma));
  }
  return table;
}

Status OutOfRange(const char* name, double value, const char* range) {
  const std::string shown = std::to_string(value);
  return Status::Refused(
      std::string(name) + " must be in " + range + ", not " + shown,
      std::string(name) + " は " + range + " の範囲です（" + shown + " は不可）");
}

// A NaN fails both comparisons, so it counts as outside every range.
bool Within(double v, double low, double high) { return v >= low && v <= high; }

}  // namespace

Status CheckTone(const Tone& tone) {
  if (!Within(tone.brightness, -1, 1)) return OutOfRange("brightness", tone.brightness, "-1..1");
  if (!Within(tone.contrast, -1, 1)) return OutOfRange("contrast", tone.contrast, "-1..1");
  if (!Within(tone.gamma, kMinGamma, kMaxGamma)) {
    return OutOfRange("gamma", tone.gamma, "0.1..10");
  }
  if (!Within(tone.saturation, 0, kMaxSaturation)) {
    return OutOfRange("saturation", tone.saturation, "0..4");
  }
  return Status::Ok();
}

void ApplyTone(const Tone& tone, Surface& picture) {
  assert(CheckTone(tone).ok());
  if (tone == Tone{}) return;
  const std::array<double, 256> table = ChannelTable(tone);
  std::array<std::uint8_t, 256> bytes{};
  // Rounded once here for the path without saturation; the unrounded table serves the other path,
  // which rounds only after mixing.
  for (std::size_t v = 0; v < 256; ++v) bytes[v] = static_cast<std::uint8_t>(Byte(table[v]));
  const double s = tone.saturation;
  const auto adjust = [&](ColourWord c) {
    if (s == 1) {
      return PackColour(bytes[static_cast<std::size_t>(RedOf(c))],
                        bytes[static_cast<std::size_t>(GreenOf(c))],
                        bytes[static_cast<std::size_t>(BlueOf(c))]);
    }
    const double r = table[static_cast<std::size_t>(RedOf(c))];
    const double g = table[static_cast<std::size_t>(GreenOf(c))];
    const double b = table[static_cast<std::size_t>(BlueOf(c))];
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    // Above s = 1 a channel can leave 0..1, and Byte cuts it. Pure red at s = 2 has y = 0.2126, so
    // red reaches 1.7874 and becomes 255, while green and blue fall to -0.2126 and become 0.
    return PackColour(Byte(y + s * (r - y)), Byte(y + s * (g - y)), Byte(y + s * (b - y)));
  };
  const int bands = detail::BandCount(picture.pixel_count(), picture.height(), kAutoThreads);
  detail::RenderInBands(picture.height(), bands, [&](int first_row, int end_row) {
    for (int y = first_row; y < end_row; ++y) {
      for (ColourWord& c : picture.Row(y)) c = adjust(c);
    }
  });
}

}  // namespace tramelle
