/*
 * Words the message for an argument that is no known step, with a guess at the name meant when one
 * is close enough. UnknownStepText asks NearestName for the guess, which ranks the names by
 * EditDistance.
 */
#include "cli/unknown_step.h"

#include <algorithm>
#include <vector>

#include "app/action_record.h"
#include "base/messages.h"

namespace tramelle::cli {

// Counts insertions, deletions, replacements and swaps of two neighbouring characters, each as 1,
// filling the table row by row from shorter beginnings. --szie is 1 away from --size by a swap,
// where replacements alone would make it 2.
int EditDistance(std::string_view a, std::string_view b) {
  const std::size_t n = a.size();
  const std::size_t m = b.size();
  // d[i][j]: the distance between the first i characters of a and the first j of b.
  std::vector<std::vector<int>> d(n + 1, std::vector<int>(m + 1));
  for (std::size_t i = 0; i <= n; ++i) d[i][0] = static_cast<int>(i);
  for (std::size_t j = 0; j <= m; ++j) d[0][j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= n; ++i) {
    for (std::size_t j = 1; j <= m; ++j) {
      const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[n][m];
}

std::string_view NearestName(std::string_view arg, std::span<const std::string_view> names) {
  // Arguments far longer than any name are no slip; nor is the work worth it.
  constexpr std::size_t kLongestSlip = 64;
  if (arg.size() > kLongestSlip) return {};
  std::string_view best;
  int best_distance = 0;
  for (std::string_view name : names) {
    const int distance = EditDistance(arg, name);
    // A third of the name's length, at most 2: --fit allows 1 slip and --size 2, while a name
    // under three characters, such as -h, is never suggested.
    const int allowed = std::min(static_cast<int>(name.size()) / 3, 2);
    if (allowed == 0) continue;
    if (distance > allowed) continue;
    // Strictly less, so among equally near names the first in the list wins.
    if (best.empty() || distance < best_distance) {
      best = name;
      best_distance = distance;
    }
  }
  return best;
}

std::string UnknownStepText(std::string_view arg, std::span<const std::string_view> names) {
  std::string text = "unknown step " + Quoted(arg);
  if (const std::string_view near = NearestName(arg, names); !near.empty()) {
    text += "; did you mean ";
    text += near;
    text += "?";
    return text;
  }
  // An argument without a leading dash is taken for a picture's path; an empty one gets the bare
  // message.
  if (!arg.empty() && arg.front() != '-') {
    const std::string word = ShellQuoted(arg);
    text += ": a picture is given as --picture " + word + ", or many as --each " + word +
            " ... after the steps";
  }
  return text;
}

}  // namespace tramelle::cli
