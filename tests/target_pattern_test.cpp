// The parts of a picture's name in batch targets, and the step-file format.
#include "cli/target_pattern.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/step_file.h"

namespace tramelle::cli {
namespace {

TEST(TargetPattern, FillsInTheNameParts) {
  struct Case {
    const char* picture;
    const char* expected;  // of "{dir}|{name}|{stem}|{ext}"
  };
  // The last dot of the file name splits name from extension, so archive.tar.png gives archive.tar
  // and png. A dot that opens the name, as in .hidden, starts no extension, and neither does a dot
  // in a folder's name. With no folder {dir} is ".", yet {stem} stays plain cat rather than ./cat.
  constexpr Case kCases[] = {
      {"photos/cat.jpg", "photos|cat|photos/cat|jpg"},
      {"cat.jpg", ".|cat|cat|jpg"},
      {"a/b/archive.tar.png", "a/b|archive.tar|a/b/archive.tar|png"},
      {"photos/.hidden", "photos|.hidden|photos/.hidden|"},
      {"noext", ".|noext|noext|"},
      {"/top.png", "/|top|/top|png"},
      {"dir.d/file", "dir.d|file|dir.d/file|"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(ExpandTargetPattern("{dir}|{name}|{stem}|{ext}", c.picture), c.expected) << c.picture;
  }
  // Doubled braces stand for literal ones and their content is not filled in, so {{name}} comes
  // out as {name} beside the real name y.
  EXPECT_EQ(ExpandTargetPattern("{{name}}-{name}", "x/y.png"), "{name}-y");
}

TEST(TargetPattern, RefusesStrayBraces) {
  for (const char* bad : {"{nam}.png", "out/{name.png", "}", "{", "{NAME}"}) {
    EXPECT_FALSE(CheckTargetPattern(bad).empty()) << bad;
  }
  for (const char* good : {"out/{name}.png", "{{}}", "{stem}-{ext}.bmp", "plain.png"}) {
    EXPECT_TRUE(CheckTargetPattern(good).empty()) << good;
  }
}

TEST(StepFile, OneStepALineWithItsValue) {
  std::vector<std::string> arguments;
  // A # opens a comment only as the first thing on a line after blanks; inside "my picture #1.png"
  // it belongs to the value. An unquoted value runs to the end of the line, spaces included, and
  // the \r of a CRLF ending is dropped. Quotes keep the blanks at both ends.
  ASSERT_EQ(StepFileArguments("# comment\n"
                              "--levels 4,4,4\r\n"
                              "\t--list-event\n"
                              "   # indented comment\n"
                              "--save my picture #1.png\n"
                              "--save \"  both \\\"ends\\\" \\\\ \"\n",
                              "s", arguments),
            "");
  const std::vector<std::string> expected = {
      "--levels",          "4,4,4",  "--list-event",       "--save",
      "my picture #1.png", "--save", "  both \"ends\" \\ "};
  EXPECT_EQ(arguments, expected);

  arguments.clear();
  // The second argument labels the message and lines count from 1, so the open quote after --size
  // 8 is reported as f:2.
  EXPECT_EQ(StepFileArguments("--size 8\n--save \"open\n", "f", arguments),
            "f:2: the value's quotes do not close at the end of the line");
  EXPECT_EQ(StepFileArguments("@other\n", "g", arguments), "g:1: a step file cannot name another");
}

// What StepFileValue writes reads back as the same value.
TEST(StepFile, ValuesWrittenReadBack) {
  for (const std::string value : {"plain.png", " lead", "trail ", "\"quoted\"", "a\\b", "x # y"}) {
    std::vector<std::string> arguments;
    ASSERT_EQ(StepFileArguments("--save " + StepFileValue(value) + "\n", "v", arguments), "");
    // An assertion, since arguments[1] below must exist before it is read.
    ASSERT_EQ(arguments.size(), 2u) << value;
    EXPECT_EQ(arguments[1], value);
  }
}

}  // namespace
}  // namespace tramelle::cli
