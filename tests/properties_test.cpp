// Properties every command keeps, over generated level counts, matrix sizes
// and small pictures. The commands come from the command table itself, so a
// command added there is covered without a change here.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>

#include "app/control_ids.h"
#include "app/dispatch.h"
#include "app/panel_state.h"
#include "app/program.h"
#include "matrix/matrix_text_file.h"
#include "matrix/quantizer.h"
#include "surface/grey.h"

namespace tramelle {
namespace {

constexpr int kCasesPerCommand = 12;

// The low 8 bits of every output level of a channel with `n` levels: the
// multiples k * (255 / (n - 1)) from 0 up to one step past the last input band.
std::set<int> OutputLevels(int n) {
  const ChannelStepsResult steps = ChannelSteps(n);
  std::set<int> levels;
  for (int k = 0; k <= 255 / steps.input_step + 1; ++k)
    levels.insert((k * steps.output_step) & 0xFF);
  return levels;
}

struct Case {
  ChannelCounts counts;
  int size;
  Surface picture;
};

Case MakeCase(std::mt19937& random) {
  std::uniform_int_distribution<int> count(kMinLevelCount, kMaxLevelCount);
  std::uniform_int_distribution<int> edge(1, 24);
  Case c{{count(random), count(random), count(random)},
         std::uniform_int_distribution<int>(1, 64)(random),
         Surface(edge(random), edge(random))};
  for (ColourWord& pixel : c.picture.Pixels()) pixel = random() & 0x00FFFFFFu;
  return c;
}

std::u16string Text(int value) {
  const std::string digits = std::to_string(value);
  return {digits.begin(), digits.end()};
}

// A program set up for one case, with a store full of values that no command
// would write by chance.
struct CaseProgram {
  CaseProgram(const Case& c, std::mt19937& random) {
    panel.SetBoxText(kRedLevelBox, Text(c.counts.red));
    panel.SetBoxText(kGreenLevelBox, Text(c.counts.green));
    panel.SetBoxText(kBlueLevelBox, Text(c.counts.blue));
    panel.SetBoxText(kMatrixSizeBox, Text(c.size));
    program.ReplacePicture(c.picture);
    for (auto& v : program.IndexMatrix) v = static_cast<std::int32_t>(random() % 4096);
    for (auto& v : program.ThresholdMatrix) v = static_cast<std::int32_t>(random() % 256);
    LoadCustomMatrix(random);
  }
  // A custom matrix of random thresholds and extent.
  void LoadCustomMatrix(std::mt19937& random) {
    const int width = std::uniform_int_distribution<int>(1, 64)(random);
    const int height = std::uniform_int_distribution<int>(1, 64)(random);
    std::string text;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) text += std::to_string(random() % 256) + " ";
      text += "\n";
    }
    EXPECT_TRUE(ParseMatrixText(text, program.CustomMatrix).ok());
  }
  PanelState panel;
  Program program{panel};
};

std::string Describe(int id, const Case& c) {
  return "command " + std::to_string(id) + ", counts " + std::to_string(c.counts.red) + "," +
         std::to_string(c.counts.green) + "," + std::to_string(c.counts.blue) + ", size " +
         std::to_string(c.size) + ", picture " + std::to_string(c.picture.width()) + "x" +
         std::to_string(c.picture.height());
}

TEST(CommandProperties, OutputsLevelsRepeatsAndKeepsTheStore) {
  std::mt19937 random(20240607);
  for (const CommandRow& row : CommandTable()) {
    for (int i = 0; i < kCasesPerCommand; ++i) {
      const Case c = MakeCase(random);
      const std::string what = Describe(row.id, c);
      CaseProgram state(c, random);
      Program& program = state.program;
      const Matrix64 index = program.IndexMatrix;
      const Matrix64 thresholds = program.ThresholdMatrix;

      ASSERT_TRUE(OnCommand(program, row.id, 0).ok()) << what;
      const Surface first = program.CanvasSurface;
      ASSERT_TRUE(first.SameSize(c.picture)) << what;
      if (!row.writes_matrix_store) {
        EXPECT_EQ(program.IndexMatrix, index) << what;
        EXPECT_EQ(program.ThresholdMatrix, thresholds) << what;
      }
      ASSERT_TRUE(OnCommand(program, row.id, 0).ok()) << what;
      EXPECT_EQ(program.CanvasSurface, first) << what << ": a second run differs";

      if (row.id == kShowSourceCommand) {
        EXPECT_EQ(first, c.picture) << what;
      }
      if (row.id == kGreyPictureCommand) {
        EXPECT_EQ(program.SourceSurface, first) << what;
      }
      if (row.kind != CommandKind::kMethod) continue;
      const std::set<int> red = OutputLevels(c.counts.red);
      const std::set<int> green = OutputLevels(c.counts.green);
      const std::set<int> blue = OutputLevels(c.counts.blue);
      for (ColourWord pixel : first.Pixels()) {
        ASSERT_TRUE(red.contains(RedOf(pixel)) && green.contains(GreenOf(pixel)) &&
                    blue.contains(BlueOf(pixel)))
            << what << ": pixel 0x" << std::hex << pixel << " is not on the channels' levels";
      }
    }
  }
}

// The views and the preset list leave the canvas and the picture as they were.
TEST(CommandProperties, ViewsAndListNotificationsLeaveThePicturesAlone) {
  std::mt19937 random(7);
  for (int id : {int{kThresholdViewCommand}, int{kIndexViewCommand}, int{kSupercellViewCommand},
                 int{kPresetList}}) {
    const Case c = MakeCase(random);
    CaseProgram state(c, random);
    ASSERT_TRUE(OnCommand(state.program, kOrderedDitherCommand, 0).ok());
    const Surface canvas = state.program.CanvasSurface;
    for (int code : {0, 1, 3}) ASSERT_TRUE(OnCommand(state.program, id, code).ok()) << id;
    EXPECT_EQ(state.program.CanvasSurface, canvas) << id;
    EXPECT_EQ(state.program.SourceSurface, c.picture) << id;
  }
}

}  // namespace
}  // namespace tramelle
