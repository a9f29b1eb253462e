// Runs the built tramelle-cli as a user would and checks the picture it saves.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <QImage>
#include <filesystem>
#include <string>

#include "app/control_ids.h"
#include "app/dispatch.h"
#include "app/panel_state.h"
#include "app/program.h"

namespace tramelle {
namespace {

namespace fs = std::filesystem;

TEST(CliEndToEnd, SavesTheFourLevelBayerRendering) {
  std::string pattern = (fs::temp_directory_path() / "tramelle-e2e-XXXXXX").string();
  const fs::path dir = mkdtemp(pattern.data());
  const fs::path out = dir / "out.png";
  const std::string command = std::string("'") + TRAMELLE_CLI_PATH +
                              "' --levels 4,4,4 --size 8 --press ordered --save '" + out.string() +
                              "'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;

  QImage saved(QString::fromStdString(out.string()));
  fs::remove_all(dir);
  ASSERT_FALSE(saved.isNull());
  ASSERT_EQ(saved.width(), kPictureSize);
  ASSERT_EQ(saved.height(), kPictureSize);

  PanelState panel;
  Program program(panel);
  for (int box : {kRedLevelBox, kGreenLevelBox, kBlueLevelBox}) panel.SetBoxText(box, u"4");
  panel.SetBoxText(kMatrixSizeBox, u"8");
  ASSERT_TRUE(OnCommand(program, kOrderedDitherCommand, 0).ok());

  int mismatches = 0;
  for (int y = 0; y < kPictureSize; ++y) {
    for (int x = 0; x < kPictureSize; ++x) {
      const QRgb c = saved.pixel(x, y);
      for (int channel : {qRed(c), qGreen(c), qBlue(c)}) {
        ASSERT_TRUE(channel == 0 || channel == 85 || channel == 170 || channel == 255)
            << "(" << x << ", " << y << ") has channel " << channel;
      }
      if (PackColour(qRed(c), qGreen(c), qBlue(c)) != program.CanvasSurface.Pixel(x, y))
        ++mismatches;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace tramelle
