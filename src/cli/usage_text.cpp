// The --help text, laid out from the option rows.
#include <string>
#include <string_view>

#include "app/command_table.h"
#include "cli/matrix_file.h"
#include "cli/option_table.h"
#include "cli/steps.h"
#include "picture/picture_file.h"

namespace tramelle::cli {
namespace {

constexpr std::string_view kHead =
    "usage: tramelle-cli [STEP...] [--each PICTURE...]\n"
    "Runs the steps in order on one program, as right after start-up: every box \"2\",\n"
    "preset 0 selected, green emphasis on, canvas white, the built-in photograph loaded.\n";

constexpr std::string_view kTail =
    "A bad argument runs nothing and exits with 2; so does a refused command, after\n"
    "the steps before it. With --each every picture runs; the exit is 2 when any failed.\n"
    "examples:\n"
    "  tramelle-cli --levels 4 --size 8 --press ordered --save out.png\n"
    "  tramelle-cli --picture - --press mono --format png --save - < in.jpg > out.png\n"
    "  tramelle-cli --levels 2 --press ordered --save 'out/{name}.png' --each photos/*.jpg\n";

// A part of --help: its heading, and where its synopses and texts start.
struct Section {
  std::string_view heading;  // with its line end; empty for none
  OptionGroup groups[2];
  int indent;  // of a synopsis
  int column;  // of a text; a longer synopsis stands on its own line
};

// A section with a single group names it twice, because BuildUsage compares each row with both
// entries. A row whose group stands in no section is left out of the text.
constexpr Section kSections[] = {
    {"steps:\n", {OptionGroup::kStep, OptionGroup::kStepFile}, 2, 22},
    {"options, wherever they stand:\n", {OptionGroup::kRunOption, OptionGroup::kRunOption}, 2, 24},
    {"", {OptionGroup::kEach, OptionGroup::kEach}, 0, 22},
};

// The line break goes before each row but the first, so the list doesn't end with an empty line
// that AddEntry would pad to the column.
std::string CommandList() {
  std::string list;
  for (const CommandRow& command : CommandTable()) {
    if (!list.empty()) list += '\n';
    list += "  " + std::to_string(command.id) + "  " + std::string(command.cli_name);
  }
  return list;
}

std::string ViewIds() {
  std::string ids;
  for (const CommandRow& command : CommandTable()) {
    if (command.kind != CommandKind::kView) continue;
    if (!ids.empty()) ids += ", ";
    ids += std::to_string(command.id);
  }
  return ids;
}

// The values a row's text may name as ${name}.
std::string ValueNamed(std::string_view name) {
  if (name == "max_picture_edge") return std::to_string(kMaxPictureEdge);
  if (name == "max_picture_pixels") return std::to_string(kMaxPicturePixels);
  if (name == "threshold_map_name") return std::string(kThresholdMapName);
  if (name == "default_png_compression") return std::to_string(kDefaultPngCompression);
  if (name == "commands") return CommandList();
  if (name == "view_ids") return ViewIds();
  return "${" + std::string(name) + "}";  // a typo shows in --help, and its test
}

// Works in one pass from left to right: an inserted value is not searched for further names. In "a
// ${view_ids}b", start is 2 and end 12, so the name is the 8 characters from 4 on, and the copying
// goes on at 13.
std::string Expanded(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = text.find("${", at);
    const std::size_t end = start == text.npos ? text.npos : text.find('}', start);
    // True both when no "${" is left and when one is never closed; either way the rest is copied
    // as it stands.
    if (end == text.npos) {
      out += text.substr(at);
      break;
    }
    out += text.substr(at, start - at);
    out += ValueNamed(text.substr(start + 2, end - start - 2));
    at = end + 1;
  }
  return out;
}

std::string Synopsis(const OptionRow& row) {
  std::string synopsis;
  if (!row.short_name.empty()) synopsis = std::string(row.short_name) + ", ";
  synopsis += row.name;
  if (!row.argument.empty()) {
    // A kStepFile row's argument is joined straight on to its name.
    if (row.group != OptionGroup::kStepFile) synopsis += ' ';
    synopsis += row.argument;
  }
  return synopsis;
}

// One entry: the synopses, then the text, each line of it at the column.
void AddEntry(std::string& usage, const Section& section, const std::string& synopses,
              std::string_view help) {
  std::string line(section.indent, ' ');
  line += synopses;
  const std::size_t column = section.column;
  // At least one space must part the synopsis from the text: at column 22 a line of 21 characters
  // still fits, and one of 22 sends the text to the next line.
  if (line.size() + 1 <= column) {
    line.resize(column, ' ');
  } else {
    line += '\n' + std::string(column, ' ');
  }
  // Expanded before it is split, so that the line breaks a value brings in, as the command list
  // does, are indented as well.
  const std::string text = Expanded(help);
  for (std::size_t at = 0;;) {
    const std::size_t end = text.find('\n', at);
    line += text.substr(at, end == text.npos ? text.npos : end - at + 1);
    if (end == text.npos) break;
    at = end + 1;
    line += std::string(column, ' ');
  }
  usage += line + '\n';
}

// A row without help text doesn't end an entry: its synopsis waits and is joined by ", " to those
// of the section's next rows, up to one that has a text. The last row of a section therefore needs
// a text, or the synopses still waiting are dropped.
std::string BuildUsage() {
  std::string usage(kHead);
  for (const Section& section : kSections) {
    usage += '\n';
    usage += section.heading;
    std::string synopses;
    for (const OptionRow& row : OptionRows()) {
      if (row.group != section.groups[0] && row.group != section.groups[1]) continue;
      if (!synopses.empty()) synopses += ", ";
      synopses += Synopsis(row);
      if (row.help.empty()) continue;
      AddEntry(usage, section, synopses, row.help);
      synopses.clear();
    }
  }
  usage += '\n';
  usage += kTail;
  return usage;
}

}  // namespace

// Built on the first call and kept until the program ends, so the reference stays good for
// callers.
const std::string& UsageText() {
  static const std::string text = BuildUsage();
  return text;
}

}  // namespace tramelle::cli
