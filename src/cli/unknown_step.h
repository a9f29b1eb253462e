// What the tool says of an argument that is no step and no option: the
// option meant where a known name is a slip of the keys away, and the way to
// give a picture where the argument reads as a file name.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tramelle::cli {

// The optimal string alignment distance between a and b: insertions,
// deletions, substitutions and swaps of two neighbouring characters, each
// counted once.
int EditDistance(std::string_view a, std::string_view b);

// The name of `names` nearest to `arg` when it is near enough to be a slip
// (as many edits as a third of the name's length, at most 2; none for a
// name of under three characters),
// the first on a tie; empty otherwise.
std::string_view NearestName(std::string_view arg, std::span<const std::string_view> names);

// "unknown step "ARG"", followed by "; did you mean --NAME?" for a near
// name, or, for an argument without a leading '-', by the ways to give it as
// a picture file (the name quoted for a shell where it needs it).
std::string UnknownStepText(std::string_view arg, std::span<const std::string_view> names);

}  // namespace tramelle::cli
