// Palettes from the command line: what --palette reads, that every method
// renders to the palette's colours, the palette PNG's own palette, and that
// streamed, batch and whole runs agree.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_table.h"
#include "app/palette_spec.h"
#include "cli/run.h"
#include "matrix/palette_sources.h"
#include "picture_files.h"
#include "png_palette_chunk.h"
#include "temp_dir.h"
#include "tool_run.h"

namespace tramelle::cli {
namespace {

using testing::Loaded;
using testing::PaletteChunkOf;
using testing::PpmFile;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

using Result = testing::ToolResult;
using testing::RunTool;

// The C++ standard fixes the sequence of this generator, so a seed gives the same picture on every
// platform and a failing case can be repeated.
Surface RandomPicture(int width, int height, std::uint32_t seed) {
  std::mt19937 random(seed);
  Surface picture(width, height);
  // The mask clears the top byte, which is zero in the colour words the tests compare with. A
  // 32-bit draw left whole would put stray bits there.
  for (ColourWord& pixel : picture.Pixels()) pixel = random() & 0x00FFFFFFu;
  return picture;
}

// Order and repeated entries are kept, so the result can be compared directly with a PNG's palette
// chunk, repeats included.
std::vector<ColourWord> WrittenOf(const Palette& palette) {
  std::vector<ColourWord> colours;
  for (const PaletteEntry& entry : palette.entries()) colours.push_back(entry.written);
  return colours;
}

TEST(PaletteSpec, EveryKindGivesItsColoursInOrder) {
  const TempDir dir;
  WriteBytes(dir / "three.gpl", "GIMP Palette\nName: t\n# c\n0 0 0 black\n255 255 255\n204 0 0\n");
  WriteBytes(dir / "three.hex", "000000\n#FFFFFF\ncc0000\n");
  WriteBytes(dir / "three.pal", "JASC-PAL\n0100\n3\n0 0 0\n255 255 255\n204 0 0\n");
  // The table is 256 entries of three bytes, with entry n at byte 3n. Entry 0 stays black, bytes 3
  // to 5 make entry 1 white, and byte 6 gives entry 2 its red of 0xCC.
  std::string act(768, '\0');
  act[3] = act[4] = act[5] = '\xff';
  act[6] = '\xcc';
  // The explicit length is needed because the literal starts with a zero byte: built from a plain
  // C string, the trailer would be empty and the count of three would be lost.
  act += std::string("\0\3\xff\xff", 4);  // three colours in use, no transparent index
  WriteBytes(dir / "three.act", act);
  // A picture's distinct colours in reading order: black, white, then red.
  Surface picture(3, 2);
  // The rows are black, white, black and then red, white, red. A scan by columns would give black,
  // red, white, so the expected order also pins the scan direction.
  picture.SetPixel(0, 0, 0x000000u);
  picture.SetPixel(1, 0, 0xFFFFFFu);
  picture.SetPixel(2, 0, 0x000000u);
  picture.SetPixel(0, 1, 0x0000CCu);
  picture.SetPixel(1, 1, 0xFFFFFFu);
  picture.SetPixel(2, 1, 0x0000CCu);
  WriteBytes(dir / "three.ppm", PpmFile(picture));

  // Colour words hold red in the low byte, so the text cc0000 becomes 0x0000CC.
  const std::vector<ColourWord> three = {0x000000u, 0xFFFFFFu, 0x0000CCu};
  const StatusOr<Palette> pico8 = BuiltInPalette("pico8");
  ASSERT_TRUE(pico8.ok());
  struct Case {
    std::string spec;
    std::vector<ColourWord> colours;
  };
  const Case cases[] = {
      {"pico8", WrittenOf(*pico8)}, {"#000 #fff #c00", three},  {"black, white #cc0000", three},
      {dir / "three.gpl", three},   {dir / "three.hex", three}, {dir / "three.pal", three},
      {dir / "three.act", three},   {dir / "three.ppm", three},
  };
  // The result has two layers: the status says whether the text could be read, and the optional
  // says whether it names a palette. Both are asserted before the double dereference.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spec);
    const StatusOr<std::optional<Palette>> palette = ResolvePaletteSpec(c.spec);
    ASSERT_TRUE(palette.ok()) << palette.status().english();
    ASSERT_TRUE(palette->has_value());
    EXPECT_EQ(WrittenOf(**palette), c.colours);
  }
  // "levels" is a valid value that stands for no palette, so it comes back as success with an
  // empty optional and not as an error.
  const StatusOr<std::optional<Palette>> levels = ResolvePaletteSpec("levels");
  ASSERT_TRUE(levels.ok());
  EXPECT_FALSE(levels->has_value());
}

TEST(PaletteSpec, BrokenOnesAreRefusedNamingWhatAndWhere) {
  const TempDir dir;
  WriteBytes(dir / "bad.gpl", "GIMP Palette\n0 0 0\n255 255\n");
  WriteBytes(dir / "empty.hex", "");
  std::filesystem::create_directory(dir / "folder.gpl");
  // A 16 by 16 picture has at most 256 colours and could not go past the number the message names;
  // 17 by 17 is the smallest square that can.
  WriteBytes(dir / "many.ppm", PpmFile(RandomPicture(17, 17, 3)));  // 289 colours
  struct Case {
    std::string spec;
    std::vector<std::string> in_message;
  };
  const Case cases[] = {
      {"pico9", {"--palette", "unknown palette \"pico9\"", "gameboy"}},
      {"#000 #ggg", {"--palette", "#ggg"}},
      {dir / "bad.gpl", {"bad.gpl", "line 3"}},
      {dir / "empty.hex", {"empty.hex"}},
      {dir / "folder.gpl", {"folder.gpl", "not a regular file"}},
      {dir / "missing.pal", {"missing.pal", "no such file"}},
      {dir / "many.ppm", {"many.ppm", "256"}},
  };
  // The parts are searched for separately, so the wording around them may change as long as the
  // message still names the value or file and the reason.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spec);
    const StatusOr<std::optional<Palette>> palette = ResolvePaletteSpec(c.spec);
    ASSERT_FALSE(palette.ok());
    for (const std::string& part : c.in_message)
      EXPECT_NE(palette.status().english().find(part), std::string::npos)
          << palette.status().english();
  }
}

TEST(PaletteCommandLine, BadValuesRunNothingAndRefusedStepsChangeNothing) {
  const TempDir dir;
  WriteBytes(dir / "bad.gpl", "GIMP Palette\n0 0 0\n255 255\n");
  const std::string saved = dir / "a.ppm";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--palette", "pico9", "--press", "ordered", "--save", saved}, "unknown palette"},
      {{"--palette", "", "--save", saved}, "--palette needs"},
      {{"--palette-from", "1", "--save", saved}, "--palette-from needs"},
      {{"--palette-from", "257", "--save", saved}, "--palette-from needs"},
      {{"--mix", "floyd", "--save", saved}, "--mix needs knoll, yliluoma or nearest"},
      // Refused when it runs: the save after it never happens.
      {{"--palette", dir / "bad.gpl", "--save", saved}, "line 3"},
  };
  // The cases share one output path. That works because no case may write it: a file left by one
  // case would fail the check in the next as well.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    const Result result = RunTool(c.args);
    EXPECT_EQ(result.code, kExitFailure);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(result.err.rfind("error: ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(saved));
  }
}

TEST(PaletteCommandLine, EveryMethodWritesOnlyThePalettesColours) {
  const TempDir dir;
  const std::string picture = dir / "in.ppm";
  WriteBytes(picture, PpmFile(RandomPicture(29, 19, 11)));
  // The matrix is loaded in each run, so one command line serves the whole table, including a
  // method such as custom that renders from a matrix file.
  WriteBytes(dir / "m.txt", "0 2\n3 1\n");
  for (const std::string_view spec : {"pico8", "eink-bwr"}) {
    const StatusOr<Palette> palette = BuiltInPalette(spec);
    ASSERT_TRUE(palette.ok());
    const std::vector<ColourWord> written = WrittenOf(*palette);
    // The palette becomes a set because membership is the question here: which entry a pixel takes
    // is left open.
    const std::set<ColourWord> allowed(written.begin(), written.end());
    for (const std::string_view mix : {"knoll", "yliluoma", "nearest"}) {
      for (const CommandRow& row : CommandTable()) {
        // Rows of other kinds are passed over, since the test is about pictures rendered to a
        // palette.
        if (row.kind != CommandKind::kMethod) continue;
        // A method that does not decide by threshold runs once per palette, under knoll, instead
        // of three times with the same result expected.
        if (mix != "knoll" && !row.decides_by_threshold) continue;  // diffusion mixes nothing
        SCOPED_TRACE(std::string(spec) + " " + std::string(mix) + " " + std::string(row.cli_name));
        const std::string out = dir / "out.ppm";
        const Result result = RunTool({"--picture", picture, "--matrix", dir / "m.txt", "--palette",
                                       std::string(spec), "--mix", std::string(mix), "--serpentine",
                                       "on", "--press", std::string(row.cli_name), "--save", out});
        // The output path is reused in every round. Stopping on a failed run keeps the checks
        // below from reading the picture of the round before.
        ASSERT_EQ(result.code, kExitOk) << result.err;
        const testing::ReadResult read = Loaded(out);
        ASSERT_TRUE(read.picture.has_value()) << read.error;
        std::set<ColourWord> used;
        for (const ColourWord c : read.picture->Pixels()) {
          EXPECT_TRUE(allowed.count(c) != 0) << HexText(c);
          used.insert(c);
        }
        // Without this, a canvas filled with one palette colour would pass the membership check
        // above.
        EXPECT_GE(used.size(), 2u);  // a random picture is no flat area
      }
    }
  }
}

TEST(PaletteCommandLine, APalettePngHoldsThePaletteInOrderStreamedOrWhole) {
  const TempDir dir;
  const std::string picture = dir / "in.ppm";
  // Dark greys only: most of pico8 goes unused.
  Surface dark(31, 9);
  // The greys run from 0 to 30 of 255, and the 31 columns give one value each.
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 31; ++x) dark.SetPixel(x, y, PackColour(x, x, x));
  WriteBytes(picture, PpmFile(dark));
  WriteBytes(dir / "two.hex", "ffffff\n000000\nffffff\n");  // a repeated entry stays in the file
  const StatusOr<Palette> pico8 = BuiltInPalette("pico8");
  ASSERT_TRUE(pico8.ok());
  struct Case {
    std::string spec;
    std::vector<ColourWord> colours;
    std::string method;
  };
  const Case cases[] = {
      {"pico8", WrittenOf(*pico8), "ordered"},
      {"pico8", WrittenOf(*pico8), "floyd-steinberg"},
      {dir / "two.hex", {0xFFFFFFu, 0x000000u, 0xFFFFFFu}, "blue16"},
  };
  // Each case runs the same steps twice, once streamed and once whole, and then compares the
  // files. The two floyd-steinberg and ordered cases cover both a diffusing and a thresholding
  // method.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spec + " " + c.method);
    const std::string streamed = dir / "streamed.png";
    const std::string whole = dir / "whole.png";
    const std::string out = dir / "out.png";
    ASSERT_EQ(RunTool({"--picture", picture, "--palette", c.spec, "--press", c.method, "--save",
                       streamed})
                  .code,
              kExitOk);
    // A right click makes the run hold its picture whole.
    ASSERT_EQ(RunTool({"--picture", picture, "--right-click", "--palette", c.spec, "--press",
                       c.method, "--save", whole})
                  .code,
              kExitOk);
    // Equality covers length and order as well as colours, so unused entries must be present and
    // the repeated white of two.hex must stay third.
    EXPECT_EQ(PaletteChunkOf(streamed), c.colours);
    // With the files equal byte for byte, the palette check on the streamed file holds for the
    // whole one too.
    EXPECT_EQ(ReadBytes(streamed), ReadBytes(whole));
  }
  // A canvas that is not of the palette's colours (the level method's eight
  // corners of the cube, pico8 lacking pure white) keeps the smallest form.
  WriteBytes(dir / "noise.ppm", PpmFile(RandomPicture(16, 16, 9)));
  // The palette is named after the press, so it is in force when the file is saved but did not
  // shape the canvas. Naming it before the press would render to pico8 and miss the case.
  ASSERT_EQ(RunTool({"--picture", dir / "noise.ppm", "--levels", "2", "--press", "ordered",
                     "--palette", "pico8", "--save", dir / "levels.png"})
                .code,
            kExitOk);
  // Two levels in each of three channels give 2 x 2 x 2 = 8 colours, so a chunk of 8 shows that
  // the file's palette came from the canvas and not from pico8's 16 entries.
  EXPECT_EQ(PaletteChunkOf(dir / "levels.png").size(), 8u);
}

TEST(PaletteCommandLine, BatchAndLevelsAgreeWithWholeRuns) {
  const TempDir dir;
  const std::string a = dir / "a.ppm";
  const std::string b = dir / "b.ppm";
  WriteBytes(a, PpmFile(RandomPicture(23, 13, 5)));
  WriteBytes(b, PpmFile(RandomPicture(13, 23, 6)));
  // The list mixes a blue noise method, a diffusion, a tile and a random method, so agreement is
  // not shown for one kind of rendering alone.
  for (const std::string method : {"blue32", "jarvis", "tile5", "white-noise"}) {
    SCOPED_TRACE(method);
    // One run handles both pictures, and {name} in the output becomes the picture's stem: a.ppm is
    // saved as a.out.png.
    ASSERT_EQ(RunTool({"--palette", "gameboy", "--press", method, "--save", dir / "{name}.out.png",
                       "--quiet", "--each", a, b})
                  .code,
              kExitOk);
    for (const std::string& picture : {a, b}) {
      const std::string alone = dir / "alone.png";
      ASSERT_EQ(RunTool({"--picture", picture, "--right-click", "--palette", "gameboy", "--press",
                         method, "--save", alone})
                    .code,
                kExitOk);
      // The stem is worked out the same way as the batch's {name}, so b.ppm leads to b.out.png.
      const std::string name = std::filesystem::path(picture).stem().string();
      EXPECT_EQ(ReadBytes(dir / (name + ".out.png")), ReadBytes(alone));
    }
    // Back to the level boxes: today's bytes.
    const std::string today = dir / "today.png";
    // The bytes can match only if "levels" drops the palette and the first press leaves nothing
    // behind that alters the second. For white-noise this includes the random numbers the first
    // press used.
    const std::string back = dir / "back.png";
    ASSERT_EQ(RunTool({"--picture", a, "--press", method, "--save", today}).code, kExitOk);
    ASSERT_EQ(RunTool({"--picture", a, "--palette", "pico8", "--press", method, "--palette",
                       "levels", "--press", method, "--save", back})
                  .code,
              kExitOk);
    EXPECT_EQ(ReadBytes(today), ReadBytes(back));
  }
}

TEST(PaletteCommandLine, ExplainNamesTheEntryAndThePlan) {
  const TempDir dir;
  const std::string picture = dir / "in.ppm";
  WriteBytes(picture, PpmFile(RandomPicture(9, 7, 2)));
  // The pixel asked for is x 4, y 3, which lies inside the 9 by 7 picture. The same pixel is read
  // from the saved canvas below and compared with the trace.
  const Result ordered = RunTool({"--picture", picture, "--palette", "#000 #fff #c00", "--press",
                                  "ordered", "--save", dir / "o.ppm", "--explain", "4,3"});
  ASSERT_EQ(ordered.code, kExitOk) << ordered.err;
  const testing::ReadResult read = Loaded(dir / "o.ppm");
  ASSERT_TRUE(read.picture.has_value()) << read.error;
  const Surface& canvas = *read.picture;
  const std::vector<std::string> names = {"#000000", "#ffffff", "#cc0000"};
  // The leading space ties the match to the start of a field, so a longer field name with the same
  // ending does not count.
  const std::size_t at = ordered.out.find(" entry=");
  ASSERT_NE(at, std::string::npos) << ordered.out;
  // The fields come after the existing ones.
  EXPECT_LT(ordered.out.find(" blue="), at);
  // The text " entry=" is 7 characters long, so the digit follows at that offset. One digit is
  // enough, as three entries are numbered 0 to 2.
  const int entry = ordered.out[at + 7] - '0';
  // This guards the index into names on the next lines and also catches a character that is no
  // digit.
  ASSERT_TRUE(entry >= 0 && entry < 3) << ordered.out;
  EXPECT_EQ(HexText(canvas.Pixel(4, 3)), names[static_cast<std::size_t>(entry)]);
  EXPECT_NE(ordered.out.find(" colour=" + names[static_cast<std::size_t>(entry)] + " plan=#"),
            std::string::npos)
      << ordered.out;
  // The plan's slots add up to the plan's size, Knoll's 64.
  const std::string plan = ordered.out.substr(ordered.out.find(" plan=") + 6);
  // Each star in the plan is followed by a slot count, and stoi stops at the first character that
  // is no digit. Counts of 40 and 24, for example, would add up to 64.
  int slot_count = 0;
  for (std::size_t star = plan.find('*'); star != std::string::npos;
       star = plan.find('*', star + 1))
    slot_count += std::stoi(plan.substr(star + 1));
  EXPECT_EQ(slot_count, 64);
  // Error diffusion follows no plan; without a palette no field is added.
  const Result diffused =
      RunTool({"--picture", picture, "--palette", "bw", "--press", "atkinson", "--explain", "4,3"});
  // A diffused pixel still ends on a palette entry, so the entry is reported although there is no
  // plan to show.
  EXPECT_NE(diffused.out.find(" entry="), std::string::npos);
  EXPECT_EQ(diffused.out.find(" plan="), std::string::npos);
  EXPECT_EQ(diffused.out.find(" scale="), std::string::npos);  // the level boxes' trace
  const Result plain = RunTool({"--picture", picture, "--press", "ordered", "--explain", "4,3"});
  EXPECT_EQ(plain.out.find(" entry="), std::string::npos);
}

TEST(PaletteCommandLine, ListPalettesPrintsEveryBuiltInWithItsSize) {
  const Result result = RunTool({"--list-palettes"});
  ASSERT_EQ(result.code, kExitOk);
  std::istringstream lines(result.out);
  std::string line;
  std::size_t k = 0;
  // The loop counts lines in k. The assertion stops a surplus line before it indexes past the
  // table, and the check after the loop catches a list that is too short.
  for (; std::getline(lines, line); ++k) {
    ASSERT_LT(k, BuiltInPalettes().size());
    const BuiltInPaletteInfo& info = BuiltInPalettes()[k];
    std::istringstream words(line);
    std::string name;
    int size = 0;
    // Only the first two words of the line are read, so text after the size is free to change. A
    // line without a number leaves size at 0.
    words >> name >> size;
    EXPECT_EQ(name, info.name);
    EXPECT_EQ(size, info.size);
  }
  EXPECT_EQ(k, BuiltInPalettes().size());
}

}  // namespace
}  // namespace tramelle::cli
