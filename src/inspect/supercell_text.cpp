#include "inspect/supercell_text.h"

#include <array>
#include <cstddef>
#include <cstdio>

#include "matrix/combi_pattern.h"

namespace tramelle {
namespace {

constexpr std::u16string_view kHeading = u"\r\n■ One example of Kessaran's CombiScreen Method\r\n";

// The cells of the supercell, [y][x].
constexpr std::array<std::array<int, 6>, 6> kSupercellMask = {{
    {0, 0, 0, 1, 0, 0},
    {0, 1, 1, 1, 1, 0},
    {1, 1, 1, 1, 1, 0},
    {0, 1, 1, 1, 1, 1},
    {0, 1, 1, 1, 1, 0},
    {0, 0, 1, 0, 0, 0},
}};

constexpr int CountCells() {
  int cells = 0;
  for (const auto& line : kSupercellMask) {
    for (int cell : line) cells += cell;
  }
  return cells;
}
static_assert(CountCells() == kCombiLevelCount);

void AppendCell(std::u16string& text, int level) {
  char cell[16];
  const int length = std::snprintf(cell, sizeof cell, "%4d", level);
  text.append(cell, cell + length);
}

}  // namespace

std::u16string FillSupercellText() {
  std::u16string text(kHeading);
  // The offsets follow the engine step for step: each grid line starts two
  // further on, and a start of 5 becomes 0 at the line's first cell.
  int line_start = 0;
  for (std::size_t y = 0; y < kSupercellMask.size(); ++y) {
    text += u"\r\n";
    int j = line_start;
    for (std::size_t x = 0; x < kSupercellMask[y].size(); ++x) {
      if (j >= kCombiOffsetPeriod) j = 0;
      if (kSupercellMask[y][x] == 1) {
        AppendCell(text, CombiScreenIndex(static_cast<int>(x), static_cast<int>(y)) + 4 * j);
      } else {
        text += u"    ";
      }
      ++j;
    }
    line_start += kCombiRowStep;
    while (line_start > kCombiOffsetPeriod) line_start -= kCombiOffsetPeriod;
  }
  return text;
}

}  // namespace tramelle
