// Pieces of the tool's diagnostics, which are lowercase and quote what they
// name.
#pragma once

#include <string>
#include <string_view>

namespace tramelle {

// `text` in double quotes, a NUL byte, line feed and carriage return
// inside it written \0, \n and \r.
std::string Quoted(std::string_view text);
// `text` with A-Z turned into a-z.
std::string Lowercased(std::string_view text);
// The system's description of an errno value, starting lowercase.
std::string SystemReason(int error_number);

}  // namespace tramelle
