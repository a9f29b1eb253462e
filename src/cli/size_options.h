// The command line's size and tone: --resize and --scale as steps, and
// --fit, --background, --brightness, --contrast, --gamma, --saturation and
// --strength as options that hold wherever they stand.
#pragma once

#include <string_view>

#include "base/status.h"
#include "cli/steps.h"

namespace tramelle::cli {

struct OptionRow;

// --resize WxH, Wx or xH: a side left out follows the picture's aspect ratio.
Status AddResizeStep(const OptionRow& row, std::string_view value, CommandLine& line);
// --scale N, a whole factor 1..64.
Status AddScaleStep(const OptionRow& row, std::string_view value, CommandLine& line);

// contain|cover|stretch
Status SetFit(const OptionRow& row, std::string_view value, CommandLine& line);
// white|black|#RRGGBB
Status SetBackground(const OptionRow& row, std::string_view value, CommandLine& line);
Status SetBrightness(const OptionRow& row, std::string_view value, CommandLine& line);
Status SetContrast(const OptionRow& row, std::string_view value, CommandLine& line);
Status SetGamma(const OptionRow& row, std::string_view value, CommandLine& line);
Status SetSaturation(const OptionRow& row, std::string_view value, CommandLine& line);
// 0..1
Status SetStrength(const OptionRow& row, std::string_view value, CommandLine& line);

}  // namespace tramelle::cli
