// Unknown arguments: a slip of the keys gets the option meant, a file name
// the ways to give a picture, anything else no guess.
#include "cli/unknown_step.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/run.h"

namespace tramelle::cli {
namespace {

TEST(EditDistance, CountsEachEditOnce) {
  struct Case {
    std::string_view a, b;
    int distance;
  };
  // Swapping two neighbours counts as one edit, so ab to ba is 1. A swapped pair cannot be edited
  // again, which makes abc to ca 3; going through ac would otherwise take 2.
  constexpr Case kCases[] = {
      {"", "", 0},
      {"--levels", "--levels", 0},
      {"--levles", "--levels", 1},
      {"--level", "--levels", 1},
      {"--lvels", "--levels", 1},
      {"--levelz", "--levels", 1},
      {"ab", "ba", 1},
      {"abc", "ca", 3},
      {"", "--size", 6},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(EditDistance(c.a, c.b), c.distance) << c.a << " / " << c.b;
    // The distance must not depend on which argument is the typed one.
    EXPECT_EQ(EditDistance(c.b, c.a), c.distance) << c.b << " / " << c.a;
  }
}

TEST(UnknownStepText, GuessesOnlyWhatIsNear) {
  // The list holds near neighbours on purpose: --sise is one edit from --size but two from --save,
  // and -x is one edit from -h yet must get no guess.
  constexpr std::string_view kNames[] = {"--levels", "--light",   "--size", "--save",
                                         "--score",  "--picture", "--each", "-h"};
  struct Case {
    std::string_view arg;
    std::string text;
  };
  // A picture's name with a space comes back in single quotes, so that the suggested arguments can
  // be pasted into a shell as they are.
  const Case cases[] = {
      {"--levles", "unknown step \"--levles\"; did you mean --levels?"},
      {"--lihgt", "unknown step \"--lihgt\"; did you mean --light?"},
      {"--sise", "unknown step \"--sise\"; did you mean --size?"},  // --size before --save
      {"--pictures", "unknown step \"--pictures\"; did you mean --picture?"},
      {"--frobnicate", "unknown step \"--frobnicate\""},
      {"-x", "unknown step \"-x\""},  // a name this short is no slip away
      {"photo.jpg",
       "unknown step \"photo.jpg\": a picture is given as --picture photo.jpg, or many as "
       "--each photo.jpg ... after the steps"},
      {"my photo.jpg",
       "unknown step \"my photo.jpg\": a picture is given as --picture 'my photo.jpg', or many "
       "as --each 'my photo.jpg' ... after the steps"},
  };
  for (const Case& c : cases) EXPECT_EQ(UnknownStepText(c.arg, kNames), c.text) << c.arg;
}

// The tool's own parser says it, naming its own options, and runs nothing.
TEST(UnknownStepText, IsWhatTheToolSays) {
  struct Case {
    std::vector<std::string_view> args;
    std::string err;
  };
  // --serpentine is absent from the short list of the test above, so that guess has to come from
  // the tool's own options. In the last case a valid --levels 4 precedes the unknown argument, and
  // still nothing may reach the output.
  const Case cases[] = {
      {{"--levles", "4", "--press", "ordered"},
       "error: unknown step \"--levles\"; did you mean --levels?\n"},
      {{"--serpentin", "on"}, "error: unknown step \"--serpentin\"; did you mean --serpentine?\n"},
      {{"--levels", "4", "photo.jpg"},
       "error: unknown step \"photo.jpg\": a picture is given as --picture photo.jpg, or many "
       "as --each photo.jpg ... after the steps\n"},
  };
  for (const Case& c : cases) {
    std::ostringstream out, err;
    EXPECT_EQ(RunCommandLine(c.args, out, err), kExitFailure);
    // Compares just the start of the error text, so the tool may add more lines after it. The
    // newline closing c.err makes sure that the message itself ends where expected.
    EXPECT_EQ(err.str().substr(0, c.err.size()), c.err) << err.str();
    EXPECT_EQ(out.str(), "");
  }
}

}  // namespace
}  // namespace tramelle::cli
