// Runs the built tramelle-cli as a user would and checks the picture it saves.
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/control_ids.h"
#include "app/dispatch.h"
#include "app/panel_state.h"
#include "app/program.h"

namespace tramelle {
namespace {

namespace fs = std::filesystem;

// Takes the same steps two ways, through the executable and through the panel and OnCommand in
// this process, then compares the saved PNG with the canvas pixel for pixel.
TEST(CliEndToEnd, SavesTheFourLevelBayerRendering) {
  std::string pattern = (fs::temp_directory_path() / "tramelle-e2e-XXXXXX").string();
  // mkdtemp writes the chosen name over the six X's in place, so it needs the writable buffer of a
  // non-const string.
  const fs::path dir = mkdtemp(pattern.data());
  const fs::path out = dir / "out.png";
  const std::string command = std::string("'") + TRAMELLE_CLI_PATH +
                              "' --levels 4,4,4 --size 8 --press ordered --save '" + out.string() +
                              "'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;

  // Read back by libpng's own simplified reader, as R, G, B bytes.
  png_image saved{};
  saved.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&saved, out.string().c_str())) << saved.message;
  // PNG_IMAGE_SIZE works from this format, so it must be set first: three bytes a pixel here, with
  // no padding between rows.
  saved.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(saved));
  ASSERT_TRUE(png_image_finish_read(&saved, nullptr, rgb.data(), 0, nullptr)) << saved.message;
  fs::remove_all(dir);
  ASSERT_EQ(saved.width, static_cast<png_uint_32>(kPictureSize));
  ASSERT_EQ(saved.height, static_cast<png_uint_32>(kPictureSize));

  PanelState panel;
  Program program(panel);
  // These boxes and the matrix size below stand for --levels 4,4,4 and --size 8 on the command
  // line.
  for (int box : {kRedLevelBox, kGreenLevelBox, kBlueLevelBox}) panel.SetBoxText(box, u"4");
  panel.SetBoxText(kMatrixSizeBox, u"8");
  ASSERT_TRUE(OnCommand(program, kOrderedDitherCommand, 0).ok());

  int mismatches = 0;
  for (int y = 0; y < kPictureSize; ++y) {
    for (int x = 0; x < kPictureSize; ++x) {
      const png_byte* c = &rgb[3 * static_cast<std::size_t>(y * kPictureSize + x)];
      for (int channel : {c[0], c[1], c[2]}) {
        // Four levels spread evenly from 0 to 255 lie 255 / 3 = 85 apart.
        ASSERT_TRUE(channel == 0 || channel == 85 || channel == 170 || channel == 255)
            << "(" << x << ", " << y << ") has channel " << channel;
      }
      // Counted instead of asserted, so a difference gives one total and not a message for each
      // pixel.
      if (PackColour(c[0], c[1], c[2]) != program.CanvasSurface.Pixel(x, y)) ++mismatches;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace tramelle
