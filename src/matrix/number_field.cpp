/*
 * Turns typed text into a non-negative int, and a typed size into one to build, without failing on
 * any input.
 */
#include "matrix/number_field.h"

#include <limits>

namespace tramelle {
namespace {

bool IsBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

}  // namespace

int ParseNumberField(std::u16string_view text) {
  constexpr int kMax = std::numeric_limits<int>::max();
  std::size_t pos = 0;
  while (pos < text.size() && IsBlank(text[pos])) ++pos;
  int value = 0;
  for (; pos < text.size() && IsDigit(text[pos]); ++pos) {
    const int digit = text[pos] - u'0';
    // Checked before multiplying, so nothing overflows: for 2147483648 the last digit 8 gives a
    // limit of 214748363, which 214748364 exceeds.
    if (value > (kMax - digit) / 10) return kMax;
    value = value * 10 + digit;
  }
  return value;
}

int RoundMatrixSize(int typed_size) {
  if (typed_size == 3 || typed_size == 6) return typed_size;
  if (typed_size > 64) return 64;
  int size = 2;
  while (size < typed_size) size *= 2;
  return size;
}

}  // namespace tramelle
