// The commands that bring a matrix into the store from beyond the panel:
// blue noise and a matrix loaded from a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/commands.h"
#include "dither/tiled.h"
#include "matrix/blue_noise.h"
#include "program_fixture.h"
#include "program_snapshot.h"

namespace tramelle {
namespace {

using testing::ProgramTest;
using Snapshot = testing::ProgramSnapshot;

// After a press, the tests render the source a second time from the store and compare that with
// the program's own canvas. They are equal only if the press left in the store the same
// thresholds, width and height that it rendered with.
class MatrixCommandsTest : public ProgramTest {
 protected:
  // The canvas the tiled engine makes from the store as it stands.
  Surface TiledFromStore() const {
    Surface canvas(program.SourceSurface.width(), program.SourceSurface.height());
    // Grey, light and threads are left at their defaults, so the comparison holds only while the
    // program's own settings render as those defaults do. The level counts come from the program,
    // so a test must set them before the press.
    RenderTiled(program.SourceSurface, canvas, program.LevelCounts,
                {.matrix = {program.ThresholdMatrix, program.MatrixWidth, program.MatrixHeight}});
    return canvas;
  }
};

// The edges rise from 16 to 64 in one program, so each press has to replace the width, height and
// cells of the one before.
TEST_F(MatrixCommandsTest, BlueNoiseFillsTheStoreAndRendersTiled) {
  constexpr std::pair<int, int> kCommands[] = {
      {kBlueNoise16Command, 16}, {kBlueNoise32Command, 32}, {kBlueNoise64Command, 64}};
  SetLevels(u"3", u"4", u"6");
  for (auto [command, edge] : kCommands) {
    // For 16 and 32 the marked cell, such as (16, 63), lies outside the filled corner and must
    // survive the press. For 64 the column wraps to 0, and (0, 63) is inside, so the rank check
    // below requires the mark to be overwritten.
    program.IndexMatrix[CellIndex(edge % 64, 63)] = -3;  // outside every corner but 64's
    ASSERT_TRUE(Press(command).ok()) << command;
    EXPECT_EQ(program.MatrixWidth, edge);
    EXPECT_EQ(program.MatrixHeight, edge);
    const std::vector<int>& ranks = BlueNoiseRanks(edge);
    for (int y = 0; y < edge; ++y) {
      for (int x = 0; x < edge; ++x) {
        const int rank = ranks[static_cast<std::size_t>(y * edge + x)];
        ASSERT_EQ(program.IndexMatrix[CellIndex(x, y)], rank) << command;
        // At edge 16 the divisor is 257: rank 0 gives 255 / 257 = 0 and rank 255 gives 65280 / 257
        // = 254, so the threshold stays below 255.
        ASSERT_EQ(program.ThresholdMatrix[CellIndex(x, y)], (rank + 1) * 255 / (edge * edge + 1))
            << command;
      }
    }
    if (edge < 64) {
      EXPECT_EQ(program.IndexMatrix[CellIndex(edge, 63)], -3) << command;
    }
    EXPECT_EQ(program.CanvasSurface, TiledFromStore()) << command;
  }
}

// The file is deleted before the press, so the command can only draw on what LoadCustomMatrix kept
// in the program. The values are not the ranks 0..5, so they stand as thresholds unscaled: 200
// stays 200. The index matrix receives the file's numbers too, as the 250 at column 0, row 1
// shows.
TEST_F(MatrixCommandsTest, CustomRendersTheLoadedMatrixThroughTheStore) {
  const std::string path =
      (std::filesystem::temp_directory_path() / "tramelle-matrix-commands-test.txt").string();
  std::ofstream(path) << "10, 200, 90\n250, 0, 128\n";
  ASSERT_TRUE(LoadCustomMatrix(program, path).ok());
  std::filesystem::remove(path);
  SetLevels(u"2", u"5", u"2");
  ASSERT_TRUE(Press(kCustomMatrixCommand).ok());
  EXPECT_EQ(program.MatrixWidth, 3);
  EXPECT_EQ(program.MatrixHeight, 2);
  EXPECT_EQ(program.ThresholdMatrix[CellIndex(1, 0)], 200);
  EXPECT_EQ(program.ThresholdMatrix[CellIndex(2, 1)], 128);
  EXPECT_EQ(program.IndexMatrix[CellIndex(0, 1)], 250);
  EXPECT_EQ(program.CanvasSurface, TiledFromStore());
}

// A refusal must leave the program as it was, both with no matrix loaded and with a good one
// already in place. The second snapshot is taken after the good load, so a failed load that
// dropped or half replaced that matrix would show.
TEST_F(MatrixCommandsTest, BadMatrixFilesAndNoMatrixChangeNothing) {
  const Snapshot fresh(program);
  const Status none = Press(kCustomMatrixCommand);
  EXPECT_FALSE(none.ok());
  EXPECT_NE(none.english().find("no matrix loaded"), std::string::npos) << none.english();
  EXPECT_EQ(Snapshot(program), fresh);

  testing::LoadSmallCustomMatrix(program);
  const Snapshot loaded(program);
  const std::string path =
      (std::filesystem::temp_directory_path() / "tramelle-bad-matrix-test.txt").string();
  std::ofstream(path) << "1 2\n3 x\n";
  const Status bad = LoadCustomMatrix(program, path);
  std::filesystem::remove(path);
  EXPECT_EQ(bad.english(), "matrix file \"" + path +
                               "\": line 2, column 3: \"x\" is not a digit, "
                               "blank, tab, comma or minus sign");
  // The same path serves again: the file was removed above, so this load meets a name that no
  // longer exists.
  const Status missing = LoadCustomMatrix(program, path);
  EXPECT_NE(missing.english().find("no such file"), std::string::npos) << missing.english();
  const Status folder = LoadCustomMatrix(program, std::filesystem::temp_directory_path().string());
  EXPECT_NE(folder.english().find("a folder"), std::string::npos) << folder.english();
  EXPECT_EQ(Snapshot(program), loaded);
}

}  // namespace
}  // namespace tramelle
