/*
 * Pins, with two tables, how text becomes a number without ever failing and how any int becomes a
 * matrix size that can be built.
 */
#include "matrix/number_field.h"

#include <gtest/gtest.h>

#include <string>

namespace tramelle {
namespace {

TEST(ParseNumberFieldTest, ReadsTheLeadingRunOfDigits) {
  struct Case {
    std::u16string_view text;
    int value;
  };
  // Leading blanks are skipped but a sign is not, so "-5" gives 0; a run too long for an int stops
  // at 2147483647.
  const Case kCases[] = {
      {u"12", 12},
      {u"12ab", 12},
      {u"12 ", 12},
      {u"1a2", 1},
      {u"007", 7},
      {u"0", 0},
      {u"", 0},
      {u"abc", 0},
      {u"-", 0},
      {u"-5", 0},
      {u"+5", 0},
      {u"ab12", 0},
      {u" 7", 7},
      {u"\t 42x", 42},
      {u"300", 300},
      {u"2147483647", 2147483647},
      {u"2147483648", 2147483647},
      {u"99999999999999999999", 2147483647},
      {u"１２", 0},    // full-width digits are not digits
      {u"\u0130", 0},  // a character whose low byte is '0' is not a digit
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(ParseNumberField(c.text), c.value) << std::string(c.text.begin(), c.text.end());
  }
}

TEST(RoundMatrixSizeTest, BuildableSizes) {
  struct Case {
    int typed, size;
  };
  // 3 and 6 are kept only when typed exactly; other sizes go up to the next power of two, so 5
  // becomes 8 and not 6. Results stay within 2..64.
  constexpr Case kCases[] = {{-5, 2},  {0, 2},    {1, 2},     {2, 2},          {3, 3},
                             {4, 4},   {5, 8},    {6, 6},     {7, 8},          {9, 16},
                             {12, 16}, {17, 32},  {33, 64},   {40, 64},        {64, 64},
                             {65, 64}, {100, 64}, {1000, 64}, {2147483647, 64}};
  for (const Case& c : kCases) EXPECT_EQ(RoundMatrixSize(c.typed), c.size) << c.typed;
}

}  // namespace
}  // namespace tramelle
