// The page's session over RGBA pictures, natively (and so under the
// sanitizers): pictures in and out, refusals that change nothing, the
// matrix text, presets, palettes. tests/web checks the module against
// tramelle-cli.
#include "web/page_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "app/control_ids.h"
#include "surface/rgba_pixels.h"

namespace tramelle::web {
namespace {

// Copies the view, so a picture can be held across later session calls and compared with ==, which
// std::span does not have.
std::vector<std::uint8_t> Bytes(std::span<const std::uint8_t> span) {
  return {span.begin(), span.end()};
}

// A 3 x 2 picture with alphas 255, 0 and in between.
constexpr std::uint8_t kSmall[] = {10, 20, 30, 255, 10,  20,  30,  0, 200, 100, 50,  128,
                                   0,  0,  0,  255, 255, 255, 255, 1, 7,   77,  177, 254};

// Rgba(true) reads the source and Rgba(false) the canvas; both hold four bytes a pixel, row by
// row, so 3 x 2 pixels make 24 bytes.
TEST(PageSession, TakesRgbaLaidOverWhiteAndGivesItBackOpaque) {
  PageSession session;
  ASSERT_TRUE(session.ReplacePicture(3, 2, kSmall, "small.png").ok());
  EXPECT_EQ(session.width(), 3);
  EXPECT_EQ(session.height(), 2);
  const std::vector<std::uint8_t> source = Bytes(session.Rgba(true));
  ASSERT_EQ(source.size(), 24u);
  for (std::size_t i = 0; i < 6; ++i) {
    const std::uint8_t* in = kSmall + 4 * i;
    // The expected colour comes from OverWhite itself, so the loop pins the byte order, the pixel
    // order and the alpha of 255 rather than the blend's arithmetic.
    const ColourWord expected = OverWhite(in[0], in[1], in[2], in[3]);
    EXPECT_EQ(source[4 * i], RedOf(expected)) << "pixel " << i;
    EXPECT_EQ(source[4 * i + 1], GreenOf(expected)) << "pixel " << i;
    EXPECT_EQ(source[4 * i + 2], BlueOf(expected)) << "pixel " << i;
    EXPECT_EQ(source[4 * i + 3], 255) << "pixel " << i;
  }
  // A new picture shows itself, as opening one does.
  EXPECT_EQ(Bytes(session.Rgba(false)), source);
  EXPECT_EQ(session.CanvasMethod(), "source");
}

TEST(PageSession, RefusesPicturesThatDoNotFitAndChangesNothing) {
  PageSession session;
  // A rendered canvas and a recorded press give the refusals something to disturb: a refusal that
  // reset either one would show in the comparisons below.
  ASSERT_TRUE(session.Press("ordered").ok());
  const std::vector<std::uint8_t> canvas = Bytes(session.Rgba(false));
  const std::string line = session.CommandLine();
  const std::vector<std::uint8_t> four(4, 0);
  // The byte count must be exactly 4 * width * height: 3 x 2 needs 24, so 20 is refused. For 1 <<
  // 16 squared the product is 2^32, which wraps to 0 in 32 bits, so the size has to be checked
  // without multiplying ints.
  struct Case {
    int width, height;
    std::span<const std::uint8_t> bytes;
  } const cases[] = {
      {0, 1, {}},
      {1, -1, {}},
      {-5, -5, {}},
      {2, 2, four},
      {1, 1, {kSmall, 3}},
      {3, 2, {kSmall, 20}},
      {1 << 14, 1 << 14, four},  // more pixels than the page takes
      {1 << 16, 1 << 16, four},  // width * height overflows an int
  };
  for (const Case& c : cases) {
    const Status status = session.ReplacePicture(c.width, c.height, c.bytes, "bad.png");
    EXPECT_FALSE(status.ok()) << c.width << " x " << c.height;
    // The message has to name the refused size as it was passed, negative numbers included, such
    // as "-5 x -5".
    EXPECT_NE(status.english().find(std::to_string(c.width) + " x " + std::to_string(c.height)),
              std::string::npos)
        << status.english();
    EXPECT_EQ(session.width(), 400);
    EXPECT_EQ(Bytes(session.Rgba(false)), canvas);
    EXPECT_EQ(session.CommandLine(), line);
  }
}

TEST(PageSession, MatrixTextsPresetsAndTheBuiltInPicture) {
  PageSession session;
  EXPECT_FALSE(session.Press("custom").ok());
  EXPECT_FALSE(session.LoadMatrix("1 2\n3\n", "bad.txt").ok());
  // The press fails again because the uneven rows were refused whole; a partly stored matrix would
  // let it through.
  EXPECT_FALSE(session.Press("custom").ok());
  ASSERT_TRUE(session.LoadMatrix("0 2\n3 1\n", "two.txt").ok());
  ASSERT_TRUE(session.Press("custom").ok());
  // Only steps that succeeded are recorded: the two refused presses and bad.txt leave no trace.
  EXPECT_EQ(session.CommandLine(), "tramelle-cli --matrix two.txt --press custom");

  session.SelectPreset(2);
  EXPECT_EQ(session.BoxText(kRedLevelBox), "8");
  EXPECT_EQ(session.BoxText(kBlueLevelBox), "4");

  ASSERT_TRUE(session.ReplacePicture(3, 2, kSmall, "small.png").ok());
  session.UseBuiltInPicture();
  EXPECT_EQ(session.width(), 400);
  // Going back to the built-in picture leaves the canvas without a method, whereas ReplacePicture
  // shows the source. It also drops the matrix and the press from the command line, but not the
  // box texts.
  EXPECT_EQ(session.CanvasMethod(), "none");
  EXPECT_EQ(session.CommandLine(), "tramelle-cli");
  EXPECT_EQ(session.BoxText(kRedLevelBox), "8") << "the panel keeps its boxes";
  // The picture is 400 wide, so x = 400 is the first column outside and has nothing to explain,
  // while (399, 399) is the last pixel inside.
  EXPECT_TRUE(session.Explain(400, 0).empty());
  EXPECT_FALSE(session.Explain(399, 399).empty());
}

TEST(PageSession, PalettesMixAndStrengthReachTheCanvasAndTheCommandLine) {
  PageSession session;
  EXPECT_TRUE(session.PaletteColours().empty());
  // Three-digit colours double each digit, so #c00 is 0xcc, 0, 0.
  ASSERT_TRUE(session.ChoosePalette("#000 #fff #c00").ok());
  ASSERT_TRUE(session.SetMix("nearest").ok());
  ASSERT_TRUE(session.SetStrength("0.25").ok());
  const ColourWord black = PackColour(0, 0, 0);
  const ColourWord white = PackColour(255, 255, 255);
  const ColourWord red = PackColour(0xcc, 0, 0);
  EXPECT_EQ(session.PaletteColours(), (std::vector<ColourWord>{black, white, red}));
  ASSERT_TRUE(session.Press("white-noise").ok());
  // The palette is quoted because a shell would split it at the blanks and take a word starting
  // with # as a comment.
  EXPECT_EQ(session.CommandLine(),
            "tramelle-cli --palette '#000 #fff #c00' --mix nearest --strength 0.25 --press "
            "white-noise");
  const std::vector<std::uint8_t> canvas = Bytes(session.Rgba(false));
  for (std::size_t i = 0; i < canvas.size(); i += 4) {
    const ColourWord c = PackColour(canvas[i], canvas[i + 1], canvas[i + 2]);
    ASSERT_TRUE(c == black || c == white || c == red) << "pixel " << i / 4;
  }

  // Refusals name what is wrong and change nothing.
  const std::string line = session.CommandLine();
  // All ten calls run while the array is being filled, before the first check. The loop therefore
  // sees their joint effect on the palette and the command line, and a mismatch there does not
  // tell which call caused it.
  const Status refused[] = {
      session.ChoosePalette("pico9"),
      session.ChoosePalette("photo.png"),
      session.ChoosePaletteFromPicture("1"),
      session.ChoosePaletteFromPicture("2x"),
      session.SetMix("oklab"),
      session.SetStrength("1.01"),
      session.SetStrength(" 0.5"),
      session.LoadPaletteFile("colours.txt", {}),
      session.LoadPaletteFile("bad.hex", std::vector<std::uint8_t>{'z', 'z', '\n'}),
      session.LoadPalettePicture(2, 2, std::vector<std::uint8_t>(4), "small.png"),
  };
  for (const Status& status : refused) {
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(session.PaletteColours().size(), 3u) << status.english();
    EXPECT_EQ(session.CommandLine(), line) << status.english();
  }
  // "levels" leaves palettes altogether, so the list is empty again, as in a new session.
  ASSERT_TRUE(session.ChoosePalette("levels").ok());
  EXPECT_TRUE(session.PaletteColours().empty());
}

TEST(PageSession, APaletteFromThePictureIsChosenAgainForEveryPicture) {
  PageSession session;
  ASSERT_TRUE(session.ReplacePicture(3, 2, kSmall, "small.png").ok());
  ASSERT_TRUE(session.ChoosePaletteFromPicture("3").ok());
  // Kept as a copy to compare with the colours chosen after the picture changes.
  const std::vector<ColourWord> of_small = session.PaletteColours();
  EXPECT_EQ(of_small.size(), 3u);
  session.UseBuiltInPicture();
  EXPECT_EQ(session.PaletteColours().size(), 3u);
  EXPECT_NE(session.PaletteColours(), of_small);
  ASSERT_TRUE(session.Press("ordered").ok());
  // The request for 3 colours is recorded, not the colours found, and unlike a matrix or a press
  // it outlives the change of picture.
  EXPECT_EQ(session.CommandLine(), "tramelle-cli --palette-from 3 --press ordered");

  // A picture's distinct colours, in reading order, as --palette reads a picture.
  ASSERT_TRUE(session.LoadPalettePicture(3, 2, kSmall, "small.png").ok());
  // A vector searched in order, not a set, because the palette must list colours by first
  // appearance. The second and fifth pixels, with alphas 0 and 1, both come out white over white,
  // so six pixels give five colours.
  std::vector<ColourWord> distinct;
  for (std::size_t i = 0; i < 6; ++i) {
    const std::uint8_t* p = kSmall + 4 * i;
    const ColourWord c = OverWhite(p[0], p[1], p[2], p[3]);
    if (std::find(distinct.begin(), distinct.end(), c) == distinct.end()) distinct.push_back(c);
  }
  EXPECT_EQ(session.PaletteColours(), distinct);
}

}  // namespace
}  // namespace tramelle::web
