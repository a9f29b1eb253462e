// Conversions between the UTF-16 of the controls and UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace tramelle {

// Unpaired surrogates become U+FFFD.
std::string ToUtf8(std::u16string_view text);
// Malformed sequences become U+FFFD.
std::u16string FromUtf8(std::string_view text);

}  // namespace tramelle
