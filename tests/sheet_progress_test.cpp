// --contact-sheet on a large picture tells a terminal how far it has come,
// and leaves the line clean; piped, or on a small picture, it says nothing.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/run.h"
#include "picture/picture_file.h"
#include "picture_files.h"
#include "temp_dir.h"

namespace tramelle {
namespace {

// Runs the command line in-process on string streams, with the terminal flag passed as an
// argument, so no real terminal is needed. The cases vary only the picture's size and that flag,
// and the error text is compared raw, control characters included.
TEST(ContactSheetProgress, ShownOnATerminalForALargePicture) {
  testing::TempDir dir;
  const std::string large = dir / "large.ppm";
  const std::string small = dir / "small.ppm";
  ASSERT_TRUE(SavePictureFile(testing::TestPicture(512, 512), large).ok());
  ASSERT_TRUE(SavePictureFile(testing::TestPicture(64, 48), small).ok());
  struct Case {
    const char* what;
    const std::string& picture;
    bool terminal;
    bool shown;
  };
  const Case cases[] = {
      {"large on a terminal", large, true, true},
      {"large piped", large, false, false},
      {"small on a terminal", small, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string sheet = dir / "sheet.png";
    // The views borrow their characters, so the sheet's path is a named string that outlives the
    // call.
    const std::vector<std::string_view> args = {"--picture", c.picture, "--contact-sheet", sheet};
    std::ostringstream out, err;
    ASSERT_EQ(cli::RunCommandLine(args, out, err, c.terminal), cli::kExitOk) << err.str();
    if (!c.shown) {
      EXPECT_EQ(err.str(), "");
      continue;
    }
    const std::string text = err.str();
    // Searching backwards from position 0 can match only there, making this a prefix test; the
    // total after the slash is left open.
    EXPECT_EQ(text.rfind("\rcontact sheet: 0/", 0), 0u) << text;
    EXPECT_NE(text.find(" methods done, ordered next"), std::string::npos);
    EXPECT_NE(text.find(" methods done, floyd-steinberg next"), std::string::npos);
    // Four characters: carriage return, then the three of the ANSI sequence that erases to the end
    // of the line.
    EXPECT_EQ(text.substr(text.size() - 4), "\r\x1B[K");
  }
}

}  // namespace
}  // namespace tramelle
