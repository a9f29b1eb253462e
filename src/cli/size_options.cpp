/*
 * Turns the text after a size or tone option into a checked value on the command line being built.
 * --resize and --scale append a step, which runs where it stands, while the other options write
 * into line.options and hold for the whole run. The number readers return nothing for bad text,
 * and the option's function makes the error message from that. A refused value leaves the command
 * line as it was.
 */
#include "cli/size_options.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "base/messages.h"
#include "cli/option_table.h"

namespace tramelle::cli {
namespace {

// A whole number of 1..high, or nothing.
std::optional<int> WholeNumber(std::string_view text, int high) {
  int n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  // The whole text must be used up, so "12a" is refused, and so are an empty text, a leading blank
  // or plus sign and a number too large for int. "-3" does parse, and falls to the test against 1.
  if (error != std::errc() || end != text.data() + text.size() || n < 1 || n > high) {
    return std::nullopt;
  }
  return n;
}

std::optional<double> NumberIn(std::string_view text, double low, double high) {
  // std::from_chars takes a minus sign but no plus, so "+0.5" is read as "0.5".
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double x = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), x);
  // Both bounds are allowed values. from_chars also reads "inf" and "nan", and a NaN would slip
  // through both comparisons, hence the test for a finite number.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
      !std::isfinite(x) || x < low || x > high) {
    return std::nullopt;
  }
  return x;
}

// `range` is the wording of `low` and `high` for the message; the two must be changed together.
// `setting` is written only after the value has passed.
Status SetTone(const OptionRow& row, std::string_view value, double low, double high,
               const char* range, double& setting) {
  const std::optional<double> x = NumberIn(value, low, high);
  if (!x) {
    return Status::Error(std::string(row.name) + " needs a number from " + range + ", not " +
                         Quoted(value));
  }
  setting = *x;
  return Status::Ok();
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Status AddResizeStep(const OptionRow&, std::string_view value, CommandLine& line) {
  const auto bad = [&] {
    return Status::Error("--resize needs WIDTHxHEIGHT, WIDTHx or xHEIGHT (1 to " +
                         std::to_string(SizeLimits{}.max_edge) + " pixels), not " + Quoted(value));
  };
  // Splits at the first x: "640x480" gives 640 and 480, "640x" an empty height. In "1x2x3" the
  // height is "2x3", which WholeNumber refuses.
  const std::size_t x = value.find('x');
  if (x == std::string_view::npos) return bad();
  const std::string_view width = value.substr(0, x);
  const std::string_view height = value.substr(x + 1);
  if (width.empty() && height.empty()) return bad();
  // A side left out keeps the default of ResizeStep.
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
  line.steps.push_back(step);
  return Status::Ok();
}

Status AddScaleStep(const OptionRow&, std::string_view value, CommandLine& line) {
  const std::optional<int> factor = WholeNumber(value, kMaxScaleFactor);
  if (!factor) {
    return Status::Error("--scale needs a whole factor from 1 to " +
                         std::to_string(kMaxScaleFactor) + ", not " + Quoted(value));
  }
  line.steps.push_back(ScaleStep{*factor});
  return Status::Ok();
}

Status SetFit(const OptionRow&, std::string_view value, CommandLine& line) {
  if (value == "contain") {
    line.options.fit = Fit::kContain;
  } else if (value == "cover") {
    line.options.fit = Fit::kCover;
  } else if (value == "stretch") {
    line.options.fit = Fit::kStretch;
  } else {
    return Status::Error("--fit needs contain, cover or stretch, not " + Quoted(value));
  }
  return Status::Ok();
}

Status SetBackground(const OptionRow&, std::string_view value, CommandLine& line) {
  if (value == "white" || value == "black") {
    line.options.background = value == "white" ? kWhite : 0;
    return Status::Ok();
  }
  std::string_view hex = value;
  // The # may be left out, so "ff8000" and "#ff8000" mean the same.
  if (!hex.empty() && hex.front() == '#') hex.remove_prefix(1);
  int channels[3] = {};
  // The length is settled before the loop, which reads two digits at a time and would otherwise
  // run past the end of a short text.
  bool good = hex.size() == 6;
  for (std::size_t i = 0; good && i < 6; i += 2) {
    const int high = HexDigit(hex[i]);
    const int low = HexDigit(hex[i + 1]);
    good = high >= 0 && low >= 0;
    // For "ff8000" the channels become 15*16+15 = 255, 8*16+0 = 128 and 0. After a bad digit the
    // number is meaningless, but `good` ends the loop and the value is refused.
    channels[i / 2] = high * 16 + low;
  }
  if (!good) {
    return Status::Error("--background needs white, black or #RRGGBB, not " + Quoted(value));
  }
  line.options.background = PackColour(channels[0], channels[1], channels[2]);
  return Status::Ok();
}

Status SetBrightness(const OptionRow& row, std::string_view value, CommandLine& line) {
  return SetTone(row, value, -1, 1, "-1 to 1", line.options.tone.brightness);
}
Status SetContrast(const OptionRow& row, std::string_view value, CommandLine& line) {
  return SetTone(row, value, -1, 1, "-1 to 1", line.options.tone.contrast);
}
Status SetGamma(const OptionRow& row, std::string_view value, CommandLine& line) {
  // The message spells the limits out, so it has to follow any change of the two constants.
  return SetTone(row, value, kMinGamma, kMaxGamma, "0.1 to 10", line.options.tone.gamma);
}
Status SetSaturation(const OptionRow& row, std::string_view value, CommandLine& line) {
  return SetTone(row, value, 0, kMaxSaturation, "0 to 4", line.options.tone.saturation);
}
Status SetStrength(const OptionRow& row, std::string_view value, CommandLine& line) {
  // The strength is not part of the tone; it only shares the range check and the message.
  return SetTone(row, value, 0, 1, "0 to 1", line.options.strength);
}

}  // namespace tramelle::cli
