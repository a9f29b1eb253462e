// The text of the supercell pattern dialog: one 20-cell supercell of the
// CombiScreen pattern, with the level k that the engine gives each of its
// pixels at the picture's top-left corner (x = column, y = grid line).
//
// A heading line, an empty line, then six grid lines of six cells, each cell
// "%4d" or four blanks; the last line has no line end. The text depends on
// nothing the user can change.
#pragma once

#include <string>

namespace tramelle {

std::u16string FillSupercellText();

}  // namespace tramelle
