#include "base/messages.h"

#include <cstring>

namespace tramelle {
namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string Quoted(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '"';
  // The bytes that would end the line or vanish on a terminal are shown as
  // C writes them, so that a message stays one line and says what is there.
  for (const char c : text) {
    switch (c) {
      case '\0':
        quoted += "\\0";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\r':
        quoted += "\\r";
        break;
      default:
        quoted += c;
    }
  }
  quoted += '"';
  return quoted;
}

std::string Lowercased(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = LowerAscii(c);
  return lower;
}

std::string SystemReason(int error_number) {
  std::string reason = std::strerror(error_number);
  if (!reason.empty()) reason[0] = LowerAscii(reason[0]);
  return reason;
}

}  // namespace tramelle
