// The target of a save when one list of steps runs on many pictures: a
// pattern in which parts of each picture's name are filled in.
//
//   {name}  the picture's file name without its folder and type: photos/cat.jpg gives cat
//   {stem}  the picture's name without its type: photos/cat
//   {ext}   its type without the dot: jpg (empty when it has none)
//   {dir}   its folder: photos (. when the name has none)
//   {{ }}   a brace
#pragma once

#include <string>
#include <string_view>

namespace tramelle::cli {

// Whether `pattern` is well formed: every brace is part of a placeholder
// above or doubled. Returns what is wrong, or an empty text.
std::string CheckTargetPattern(std::string_view pattern);

// The pattern with the parts of `picture` filled in; `pattern` must be well
// formed.
std::string ExpandTargetPattern(std::string_view pattern, std::string_view picture);

}  // namespace tramelle::cli
