// The option rows against what is written by hand beside them: the manual
// page and the bash completion. --help is laid out from the rows, so each
// list is compared with --help as a user reads it.
#include "cli/option_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "app/control_ids.h"
#include "cli/steps.h"
#include "temp_dir.h"

namespace tramelle::cli {
namespace {

using Names = std::set<std::string>;

std::string ReadText(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The option names in a text: --name, -h and @, each after a character
// that cannot be part of a name.
Names OptionNamesIn(const std::string& text) {
  const auto in_name = [](char c) { return (c >= 'a' && c <= 'z') || c == '-'; };
  Names names;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i > 0 && (in_name(text[i - 1]) || text[i - 1] == '@')) continue;
    if (text[i] == '@') {
      names.insert("@");
      continue;
    }
    const std::size_t dashes = text.compare(i, 2, "--") == 0 ? 2 : text[i] == '-' ? 1 : 0;
    if (dashes == 0 || i + dashes >= text.size() || text[i + dashes] < 'a' ||
        text[i + dashes] > 'z')
      continue;
    std::size_t end = i + dashes;
    while (end < text.size() && in_name(text[end])) ++end;
    names.insert(text.substr(i, end - i));
    i = end - 1;
  }
  return names;
}

// The text of a roff line with its escaped hyphens plain.
std::string Unescaped(std::string line) {
  for (std::size_t at; (at = line.find("\\-")) != line.npos;) line.erase(at, 1);
  return line;
}

// The names in the synopses of --help: the lines that start with an option
// at the indent of a synopsis, up to the gap before the text.
Names NamesInHelp() {
  Names names;
  std::istringstream lines(UsageText());
  for (std::string line; std::getline(lines, line);) {
    const std::size_t start = line.find_first_not_of(' ');
    if (start == line.npos || start > 2 || (line[start] != '-' && line[start] != '@')) continue;
    const std::string synopsis = line.substr(start, line.find("  ", start) - start);
    names.merge(OptionNamesIn(synopsis));
  }
  return names;
}

// The names of the manual page's items: each line after .TP, with roff's \-.
Names NamesInManPage() {
  Names names;
  std::istringstream lines(ReadText(TRAMELLE_SOURCE_DIR "/docs/man/tramelle-cli.1"));
  bool item = false;
  for (std::string line; std::getline(lines, line);) {
    if (item) names.merge(OptionNamesIn(Unescaped(line)));
    item = line == ".TP";
  }
  return names;
}

Names NamesInRows() {
  Names names;
  for (const OptionRow& row : OptionRows()) {
    names.emplace(row.name);
    if (!row.short_name.empty()) names.emplace(row.short_name);
  }
  return names;
}

TEST(OptionTable, ManPageListsExactlyTheOptionsHelpLists) {
  const Names help = NamesInHelp();
  EXPECT_EQ(NamesInManPage(), help);
  EXPECT_EQ(NamesInRows(), help);
  EXPECT_TRUE(help.contains("--picture") && help.contains("-h") && help.contains("@"));
}

// What the completion offers for the last of `words`, after the built tool's
// path as the first word, run in `folder`.
std::vector<std::string> Completed(const std::string& folder, std::vector<std::string> words) {
  std::string command = "cd '" + folder + "' && bash -c '" +
                        "source \"$1\"; shift; COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); "
                        "_tramelle_cli; printf \"%s\\n\" \"${COMPREPLY[@]}\"' _ '" +
                        TRAMELLE_SOURCE_DIR "/data/completion/tramelle-cli' '" TRAMELLE_CLI_PATH
                                            "'";
  for (const std::string& word : words) command += " '" + word + "'";
  std::vector<std::string> offered;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return offered;
  char buffer[4096];
  std::string output;
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  pclose(pipe);
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) offered.push_back(line);
  }
  std::sort(offered.begin(), offered.end());
  return offered;
}

std::vector<std::string> Words(std::string_view blank_separated) {
  std::vector<std::string> words;
  std::istringstream in{std::string(blank_separated)};
  for (std::string word; in >> word;) words.push_back(word);
  std::sort(words.begin(), words.end());
  return words;
}

TEST(OptionTable, BashCompletionOffersWhatEachRowTakes) {
  testing::TempDir dir;
  std::filesystem::create_directory(dir / "folder");
  // Every suffix a row names, once as written and once in capitals, and
  // one that no row names.
  std::set<std::string> files = {"other.txt"};
  for (const OptionRow& row : OptionRows()) {
    for (std::string type : Words(row.file_types)) {
      files.insert("a." + type);
      std::transform(type.begin(), type.end(), type.begin(), ::toupper);
      files.insert("b." + type);
    }
  }
  for (const std::string& file : files) std::ofstream(dir / file) << "";

  std::vector<std::string> commands;
  for (const CommandRow& command : CommandTable()) commands.emplace_back(command.cli_name);
  std::sort(commands.begin(), commands.end());

  for (const OptionRow& row : OptionRows()) {
    if (row.value != OptionValue::kOne) continue;
    std::vector<std::string> expected;
    switch (row.completion) {
      case ValueCompletion::kNothing:
        break;
      case ValueCompletion::kChoices:
        expected = Words(row.choices);
        break;
      case ValueCompletion::kCommandNames:
        expected = commands;
        break;
      case ValueCompletion::kFiles:
        expected = {"folder"};
        for (std::string type : Words(row.file_types)) {
          expected.push_back("a." + type);
          std::transform(type.begin(), type.end(), type.begin(), ::toupper);
          expected.push_back("b." + type);
        }
        break;
      case ValueCompletion::kAnyFile:
        expected.assign(files.begin(), files.end());
        expected.push_back("folder");
        break;
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Completed(dir.path(), {std::string(row.name), ""}), expected) << row.name;
  }

  // The first word: every long name of a line of --help that starts with
  // one; "-h, --help" starts with its short name.
  std::vector<std::string> names;
  for (const OptionRow& row : OptionRows()) {
    if (row.name.starts_with("--") && row.short_name.empty()) names.emplace_back(row.name);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(Completed(dir.path(), {""}), names);
}

// A row's choices are the values its parser takes, and its synopsis names
// them as they are offered.
TEST(OptionTable, ChoicesAreWhatTheParserTakes) {
  for (const OptionRow& row : OptionRows()) {
    if (row.completion != ValueCompletion::kChoices) continue;
    for (const std::string& choice : Words(row.choices)) {
      CommandLine line;
      EXPECT_TRUE(row.parse(row, choice, line).ok()) << row.name << " " << choice;
    }
    CommandLine line;
    EXPECT_FALSE(row.parse(row, "none-of-them", line).ok()) << row.name;
    if (row.argument.find('|') == std::string_view::npos) continue;
    std::string choices(row.choices);
    std::replace(choices.begin(), choices.end(), ' ', '|');
    EXPECT_EQ(row.argument, choices) << row.name;
  }
}

TEST(OptionTable, StreamRoleOfAStepReadsItsRow) {
  struct Case {
    Step step;
    StreamRole role;
  };
  const Case cases[] = {
      {PictureStep{"in.png"}, StreamRole::kPicture},
      {BoxTextStep{kRedLevelBox, u"4"}, StreamRole::kSetting},
      {PresetStep{2}, StreamRole::kSetting},
      {LightStep{true}, StreamRole::kSetting},
      {PressStep{kOrderedDitherCommand}, StreamRole::kRender},
      {PressStep{kFloydSteinbergCommand}, StreamRole::kRender},
      {PressStep{kGreyPictureCommand}, StreamRole::kNeedsWholePicture},
      {PressStep{kIndexViewCommand}, StreamRole::kView},
      {PressStep{kShowSourceCommand}, StreamRole::kNeedsWholePicture},
      {SaveStep{"out.png"}, StreamRole::kSave},
      {ResizeStep{800, 0}, StreamRole::kResize},
      {ScaleStep{3}, StreamRole::kEnlarge},
      {ScoreStep{}, StreamRole::kNeedsWholePicture},
      {RightClickStep{}, StreamRole::kNeedsWholePicture},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StreamRoleOf(c.step), c.role) << "step kind " << c.step.index();
  }
}

}  // namespace
}  // namespace tramelle::cli
