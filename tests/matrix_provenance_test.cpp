// The matrix store is said to hold the canvas's matrix only while it does,
// and --export-matrix refuses, writing nothing, when it does not.
#include "app/matrix_provenance.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/control_ids.h"
#include "app/dispatch.h"
#include "cli/run.h"
#include "program_fixture.h"
#include "temp_dir.h"

namespace tramelle {
namespace {

using testing::TempDir;

// One command line to try. The steps are views of string literals, which live as long as the
// program, so the table may keep them without copies.
struct ExportCase {
  const char* what;
  std::vector<std::string_view> steps;  // before --export-matrix
  bool thresholds_made_canvas;
};

// The error diffusion and white noise cases first press a command that does fill the store, so
// thresholds are there but did not make the final canvas. The last case is the reverse: a view
// pressed after blue noise leaves the canvas alone, so the export is still allowed.
const ExportCase kExportCases[] = {
    {"before any press", {}, false},
    {"after ordered", {"--press", "ordered"}, true},
    {"after cluster8", {"--press", "cluster8"}, true},
    {"after error diffusion", {"--press", "ordered", "--press", "floyd-steinberg"}, false},
    {"after white noise", {"--press", "cluster4", "--press", "white-noise"}, false},
    {"after a right click", {"--press", "ordered", "--right-click"}, false},
    {"after a view", {"--press", "blue16", "--press", "matrix-view"}, true},
};

// Each case runs a whole command line in an empty directory of its own, so whatever is found there
// afterwards was written by that run.
TEST(ExportMatrix, RefusesWhereNoThresholdMatrixMadeTheCanvas) {
  for (const ExportCase& c : kExportCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // The argument list holds only views, so this string has to outlive the call to
    // RunCommandLine.
    const std::string path = dir / "m.csv";
    std::vector<std::string_view> args = {"--size", "4"};
    args.insert(args.end(), c.steps.begin(), c.steps.end());
    args.push_back("--export-matrix");
    args.push_back(path);
    std::ostringstream out, err;
    const int code = cli::RunCommandLine(args, out, err);
    if (c.thresholds_made_canvas) {
      EXPECT_EQ(code, cli::kExitOk) << err.str();
      EXPECT_TRUE(std::filesystem::exists(path));
    } else {
      EXPECT_EQ(code, cli::kExitFailure);
      EXPECT_NE(err.str().find("--export-matrix " + path + ": "), std::string::npos) << err.str();
      EXPECT_NE(err.str().find("threshold matrix"), std::string::npos) << err.str();
      // The directory must hold no entry at all, which also rules out a partial or temporary file
      // under another name.
      EXPECT_TRUE(dir.Names().empty());
    }
  }
}

// A preset notification rebuilds the ranks as Bayer's: they stay those of
// the canvas only where the canvas was made of Bayer ranks.
class StoreRanks : public testing::ProgramTest {};

// Each case asks about the ranks three times: after the press, after a view of the index matrix,
// which must not change the answer, and after the preset list gains focus, which rebuilds the
// ranks. Ordered dither stays true because its ranks were Bayer's already, while cluster dot and
// blue noise turn false.
TEST_F(StoreRanks, FollowTheCanvasUntilAPresetRebuildsThem) {
  struct Case {
    int command;
    bool after_press;
    bool after_preset;
  };
  // The random matrix command differs from the two below it: its thresholds do make the canvas,
  // but no ranks stand behind them. That is why the last check of the loop names it separately.
  constexpr Case kCases[] = {
      {kOrderedDitherCommand, true, true},    {kClusterDot8Command, true, false},
      {kBlueNoise16Command, true, false},     {kRandomMatrixCommand, false, false},
      {kFloydSteinbergCommand, false, false}, {kWhiteNoiseCommand, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.command);
    // A new program for each case keeps the record of one command from carrying over into the
    // next.
    Program fresh(panel, Surface(9, 7));
    ASSERT_TRUE(OnCommand(fresh, c.command, 0).ok());
    EXPECT_EQ(StoreRanksMadeCanvas(fresh), c.after_press);
    ASSERT_TRUE(OnCommand(fresh, kIndexViewCommand, 0).ok());
    EXPECT_EQ(StoreRanksMadeCanvas(fresh), c.after_press);
    ASSERT_TRUE(OnCommand(fresh, kPresetList, kFocusGained).ok());
    EXPECT_EQ(StoreRanksMadeCanvas(fresh), c.after_preset);
    // The thresholds stay what they were.
    EXPECT_EQ(StoreThresholdsMadeCanvas(fresh), c.after_press || c.command == kRandomMatrixCommand);
  }
}

}  // namespace
}  // namespace tramelle
