/*
 * Checks a save target's pattern and fills in the parts of a picture's name. Both functions walk
 * the pattern in the same way, taking doubled braces, then placeholders, then single characters,
 * so what the check accepts is read alike when it is expanded. A change to one walk has to be made
 * in the other, since the expansion reports no errors.
 */
#include "cli/target_pattern.h"

#include <array>

#include "base/messages.h"

namespace tramelle::cli {
namespace {

// Views into the picture's name, or literals for some folders, so the parts must not outlive that
// name.
struct NameParts {
  std::string_view dir;
  std::string_view name;
  std::string_view stem;
  std::string_view ext;
};

NameParts PartsOf(std::string_view picture) {
  NameParts parts;
  const std::size_t slash = picture.rfind('/');
  const std::string_view file = slash == picture.npos ? picture : picture.substr(slash + 1);
  parts.dir = slash == picture.npos ? std::string_view(".")
              : slash == 0          ? std::string_view("/")
                                    : picture.substr(0, slash);
  // A leading dot starts a hidden name, not a type.
  const std::size_t dot = file.rfind('.');
  // Only the last dot counts: a.tar.gz gives the name a.tar and the type gz, while .hidden is all
  // name and has no type.
  const bool typed = dot != file.npos && dot > 0;
  parts.name = typed ? file.substr(0, dot) : file;
  parts.ext = typed ? file.substr(dot + 1) : std::string_view();
  // Cut from the whole name, folder included: photos/cat.jpg has 14 characters, less 3 for jpg and
  // 1 for its dot, which leaves photos/cat.
  parts.stem = picture.substr(0, picture.size() - (typed ? parts.ext.size() + 1 : 0));
  return parts;
}

constexpr std::array<std::string_view, 4> kPlaceholders = {"{name}", "{stem}", "{ext}", "{dir}"};

std::string_view PartFor(std::string_view placeholder, const NameParts& parts) {
  if (placeholder == "{name}") return parts.name;
  if (placeholder == "{stem}") return parts.stem;
  if (placeholder == "{ext}") return parts.ext;
  return parts.dir;
}

// The placeholder at the start of `text`, or empty.
std::string_view PlaceholderAt(std::string_view text) {
  for (const std::string_view placeholder : kPlaceholders) {
    if (text.substr(0, placeholder.size()) == placeholder) return placeholder;
  }
  return {};
}

}  // namespace

std::string CheckTargetPattern(std::string_view pattern) {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const std::string_view rest = pattern.substr(i);
    // Both braces are passed over at once; otherwise the second one of {{name}} would start a
    // placeholder.
    if (rest.starts_with("{{") || rest.starts_with("}}")) {
      ++i;
      continue;
    }
    if (const std::string_view placeholder = PlaceholderAt(rest); !placeholder.empty()) {
      // One less than the length, as the loop's own step adds the last character.
      i += placeholder.size() - 1;
      continue;
    }
    if (pattern[i] == '{' || pattern[i] == '}') {
      return "the target " + Quoted(pattern) +
             " has a brace that is no {name}, {stem}, {ext} or {dir} (write {{ or }} for a brace)";
    }
  }
  return {};
}

std::string ExpandTargetPattern(std::string_view pattern, std::string_view picture) {
  const NameParts parts = PartsOf(picture);
  std::string target;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const std::string_view rest = pattern.substr(i);
    if (rest.starts_with("{{") || rest.starts_with("}}")) {
      target += pattern[i++];
      continue;
    }
    if (const std::string_view placeholder = PlaceholderAt(rest); !placeholder.empty()) {
      // The filled-in text is not scanned again, so braces in a picture's name stay as they are.
      target += PartFor(placeholder, parts);
      i += placeholder.size() - 1;
      continue;
    }
    target += pattern[i];
  }
  return target;
}

}  // namespace tramelle::cli
