// The five colour presets of the preset list.
#pragma once

#include <array>
#include <string_view>

namespace tramelle {

struct ColourPreset {
  std::u16string_view label;
  int red;
  int green;
  int blue;
};

inline constexpr std::array<ColourPreset, 5> kColourPresets = {{
    {u"8色(3bits)", 2, 2, 2},
    {u"64色(6bits)", 4, 4, 4},
    {u"256色(83bits)", 8, 8, 4},
    {u"4,096色(12bits)", 16, 16, 16},
    {u"32,768色(15bits)", 32, 32, 32},
}};

}  // namespace tramelle
