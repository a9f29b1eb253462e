// Numbers typed into the number boxes.
#pragma once

#include <string_view>

namespace tramelle {

// A read of a box takes at most its first 30 characters.
inline constexpr int kBoxReadLimit = 30;

// The number at the start of a box's text. Leading blanks are skipped, then
// the run of digits "0".."9" that follows is read in decimal; anything after
// it is ignored. A text without such a run (empty, "abc", "-5") reads as 0,
// and a run beyond 2147483647 reads as 2147483647, so the result is never
// negative.
int ParseNumberField(std::u16string_view text);

// The matrix size to build for a typed size: 3 and 6 stay, everything above
// 64 becomes 64, anything else the smallest of 2, 4, 8, 16, 32, 64 not below it.
int RoundMatrixSize(int typed_size);

}  // namespace tramelle
