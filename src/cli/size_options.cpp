#include "cli/size_options.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "base/messages.h"

namespace tramelle::cli {
namespace {

// A whole number of 1..high, or nothing.
std::optional<int> WholeNumber(std::string_view text, int high) {
  int n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (error != std::errc() || end != text.data() + text.size() || n < 1 || n > high) {
    return std::nullopt;
  }
  return n;
}

std::optional<double> NumberIn(std::string_view text, double low, double high) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double x = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), x);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
      !std::isfinite(x) || x < low || x > high) {
    return std::nullopt;
  }
  return x;
}

std::string SetTone(std::string_view option, std::string_view value, double low, double high,
                    const char* range, double& setting) {
  const std::optional<double> x = NumberIn(value, low, high);
  if (!x) return std::string(option) + " needs a number from " + range + ", not " + Quoted(value);
  setting = *x;
  return {};
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string AddResizeStep(std::string_view, std::string_view value, std::vector<Step>& steps) {
  const auto bad = [&] {
    return "--resize needs WIDTHxHEIGHT, WIDTHx or xHEIGHT (1 to " +
           std::to_string(SizeLimits{}.max_edge) + " pixels), not " + Quoted(value);
  };
  const std::size_t x = value.find('x');
  if (x == std::string_view::npos) return bad();
  const std::string_view width = value.substr(0, x);
  const std::string_view height = value.substr(x + 1);
  if (width.empty() && height.empty()) return bad();
  ResizeStep step;
  const int most = SizeLimits{}.max_edge;
  if (!width.empty()) {
    const std::optional<int> w = WholeNumber(width, most);
    if (!w) return bad();
    step.width = *w;
  }
  if (!height.empty()) {
    const std::optional<int> h = WholeNumber(height, most);
    if (!h) return bad();
    step.height = *h;
  }
  steps.push_back(step);
  return {};
}

std::string AddScaleStep(std::string_view, std::string_view value, std::vector<Step>& steps) {
  const std::optional<int> factor = WholeNumber(value, kMaxScaleFactor);
  if (!factor) {
    return "--scale needs a whole factor from 1 to " + std::to_string(kMaxScaleFactor) + ", not " +
           Quoted(value);
  }
  steps.push_back(ScaleStep{*factor});
  return {};
}

std::string SetFit(std::string_view value, CommandLine& line) {
  if (value == "contain") {
    line.options.fit = Fit::kContain;
  } else if (value == "cover") {
    line.options.fit = Fit::kCover;
  } else if (value == "stretch") {
    line.options.fit = Fit::kStretch;
  } else {
    return "--fit needs contain, cover or stretch, not " + Quoted(value);
  }
  return {};
}

std::string SetBackground(std::string_view value, CommandLine& line) {
  if (value == "white" || value == "black") {
    line.options.background = value == "white" ? kWhite : 0;
    return {};
  }
  std::string_view hex = value;
  if (!hex.empty() && hex.front() == '#') hex.remove_prefix(1);
  int channels[3] = {};
  bool good = hex.size() == 6;
  for (std::size_t i = 0; good && i < 6; i += 2) {
    const int high = HexDigit(hex[i]);
    const int low = HexDigit(hex[i + 1]);
    good = high >= 0 && low >= 0;
    channels[i / 2] = high * 16 + low;
  }
  if (!good) return "--background needs white, black or #RRGGBB, not " + Quoted(value);
  line.options.background = PackColour(channels[0], channels[1], channels[2]);
  return {};
}

std::string SetBrightness(std::string_view value, CommandLine& line) {
  return SetTone("--brightness", value, -1, 1, "-1 to 1", line.options.tone.brightness);
}
std::string SetContrast(std::string_view value, CommandLine& line) {
  return SetTone("--contrast", value, -1, 1, "-1 to 1", line.options.tone.contrast);
}
std::string SetGamma(std::string_view value, CommandLine& line) {
  return SetTone("--gamma", value, kMinGamma, kMaxGamma, "0.1 to 10", line.options.tone.gamma);
}
std::string SetSaturation(std::string_view value, CommandLine& line) {
  return SetTone("--saturation", value, 0, kMaxSaturation, "0 to 4", line.options.tone.saturation);
}
std::string SetStrength(std::string_view value, CommandLine& line) {
  return SetTone("--strength", value, 0, 1, "0 to 1", line.options.strength);
}

}  // namespace tramelle::cli
