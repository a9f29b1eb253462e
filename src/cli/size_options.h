// The command line's size and tone: --resize and --scale as steps, and
// --fit, --background, --brightness, --contrast, --gamma, --saturation and
// --strength as options that hold wherever they stand.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/steps.h"

namespace tramelle::cli {

// --resize WxH, Wx or xH: a side left out follows the picture's aspect ratio.
std::string AddResizeStep(std::string_view option, std::string_view value,
                          std::vector<Step>& steps);
// --scale N, a whole factor 1..64.
std::string AddScaleStep(std::string_view option, std::string_view value, std::vector<Step>& steps);

std::string SetFit(std::string_view value, CommandLine& line);         // contain|cover|stretch
std::string SetBackground(std::string_view value, CommandLine& line);  // white|black|#RRGGBB
std::string SetBrightness(std::string_view value, CommandLine& line);
std::string SetContrast(std::string_view value, CommandLine& line);
std::string SetGamma(std::string_view value, CommandLine& line);
std::string SetSaturation(std::string_view value, CommandLine& line);
std::string SetStrength(std::string_view value, CommandLine& line);  // 0..1

}  // namespace tramelle::cli
