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
  quoted += text;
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
