// tramelle-cli as a user tries it: the built executable run through the
// shell, standard input and output included.
#include <gtest/gtest.h>
#include <lcms2.h>
#include <png.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/control_ids.h"
#include "app/dispatch.h"
#include "app/panel_state.h"
#include "app/program.h"
#include "picture_files.h"
#include "temp_dir.h"

namespace tramelle {
namespace {

namespace fs = std::filesystem;
using testing::Flat;
using testing::JpegFile;
using testing::PngFile;
using testing::PpmFile;
using testing::TempDir;

// Returns the bytes untranslated, zeros included. A file that cannot be opened gives an empty
// string, because the iterator is then at its end from the start.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces what the file held. The stream is a temporary that closes at the end of the statement,
// so the bytes are written out before a tool run that follows. The explicit length lets zero bytes
// through.
void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// What one run left behind. The code starts at -1, which lies outside the 0 to 255 of a real exit
// status and so cannot be mistaken for one.
struct Outcome {
  int code = -1;
  std::string out;
  std::string err;
};

// Runs `arguments` (shell words, quoted by the caller) after the tool's path
// in `folder`; `input` goes before it as a shell pipeline's head.
Outcome Tool(const TempDir& folder, const std::string& arguments, const std::string& input = "") {
  // Each run overwrites these two captures, so they are read into the Outcome before returning.
  // They sit in the test's own folder, which is why a test that counts results has to look in a
  // subfolder.
  const std::string out = folder / ".stdout";
  const std::string err = folder / ".stderr";
  // The shell binds | tighter than &&, so cd comes first and both ends of the pipeline start in
  // the folder; relative names in the arguments and in the input command land there. The
  // redirections belong to the tool alone, and a pipeline's status is that of its last command,
  // again the tool.
  const std::string command = "cd '" + folder.path().string() + "' && " +
                              (input.empty() ? "" : input + " | ") + "'" + TRAMELLE_CLI_PATH +
                              "' " + arguments + " >'" + out + "' 2>'" + err + "'";
  const int status = std::system(command.c_str());
  Outcome outcome;
  outcome.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  outcome.out = ReadFile(out);
  outcome.err = ReadFile(err);
  return outcome;
}

// Two views of one file: the header fields as they are stored, and the pixels widened to RGBA
// whatever the storage. The colour type starts at -1 because 0 is a real one, PNG_COLOR_TYPE_GRAY.
struct PngContent {
  png_uint_32 width = 0, height = 0;
  int bit_depth = 0, colour_type = -1;
  std::vector<png_byte> rgba;  // through libpng's simplified reader
};

// Opens the file twice. The low-level reader tells the stored colour type and bit depth, which the
// simplified reader hides by converting to the format asked of it. If either the opening or the
// decoding fails, rgba stays empty and a caller's size check catches it.
PngContent ReadPng(const std::string& path) {
  PngContent content;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return content;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back to this setjmp with a non-zero value. The block is
  // then skipped, and the clean-up after it still runs.
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_read_info(png, info);
    content.width = png_get_image_width(png, info);
    content.height = png_get_image_height(png, info);
    content.bit_depth = png_get_bit_depth(png, info);
    content.colour_type = png_get_color_type(png, info);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return content;
  // The format has to be chosen before the size is taken: RGBA makes it 4 * width * height bytes.
  image.format = PNG_FORMAT_RGBA;
  content.rgba.resize(PNG_IMAGE_SIZE(image));
  // A failed read may have filled part of the buffer, so the pixels are dropped rather than
  // compared.
  if (!png_image_finish_read(&image, nullptr, content.rgba.data(), 0, nullptr)) content.rgba = {};
  return content;
}

// The pixels of a binary PPM as the tool writes it.
Surface ReadPpm(const std::string& path) {
  std::istringstream in(ReadFile(path));
  std::string magic;
  int width = 0, height = 0, top = 0;
  in >> magic >> width >> height >> top;
  // Reading the last header number stops right behind its digits. Exactly one separator byte is
  // taken here, since skipping white space freely could swallow samples of value 0x20 or 0x0A.
  in.get();
  // A missing or foreign file ends here with a default Surface, before any size is used.
  if (magic != "P6" || width <= 0 || height <= 0) return {};
  Surface picture(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Declarators are initialised from left to right, so the three bytes arrive as red, green,
      // blue. Written as arguments of PackColour, their order would be unspecified.
      const int r = in.get(), g = in.get(), b = in.get();
      picture.SetPixel(x, y, PackColour(r, g, b));
    }
  }
  return picture;
}

// head, i, tail as one text (built by appending: GCC 12 warns falsely of
// overlapping copies in "text" + std::to_string(i)).
std::string Numbered(std::string_view head, int i, std::string_view tail) {
  std::string text(head);
  text += std::to_string(i);
  text += tail;
  return text;
}

// The shell's command -v exits with 0 when it finds the program on the path. Tests that compare
// with ImageMagick skip themselves otherwise.
bool HasConvert() { return std::system("command -v convert >/dev/null 2>&1") == 0; }

// ---- conventions ----

TEST(CliConventions, HelpNoStepsAndTheLevelShorthand) {
  TempDir folder;
  const Outcome help = Tool(folder, "-h");
  EXPECT_EQ(help.code, 0);
  // rfind with position 0 tries the very start only, so a result of 0 means "begins with".
  EXPECT_EQ(help.out.rfind("usage: tramelle-cli", 0), 0u) << help.out;
  EXPECT_TRUE(help.err.empty());
  EXPECT_EQ(Tool(folder, "--help").out, help.out);
  const Outcome version = Tool(folder, "--version");
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out.rfind("tramelle-cli ", 0), 0u) << version.out;

  const Outcome none = Tool(folder, "");
  // A run without steps is a usage error: exit code 2, the hint on standard error, and nothing on
  // standard output for a following program to take as a picture.
  EXPECT_EQ(none.code, 2);
  EXPECT_TRUE(none.out.empty());
  EXPECT_EQ(none.err, "usage: tramelle-cli [STEP...]; tramelle-cli --help lists the steps\n");

  // One number stands for all three channels, so both spellings have to give the same bytes.
  ASSERT_EQ(Tool(folder, "--levels 4 --press ordered --save short.ppm").code, 0);
  ASSERT_EQ(Tool(folder, "--levels 4,4,4 --press ordered --save long.ppm").code, 0);
  EXPECT_EQ(ReadFile(folder / "short.ppm"), ReadFile(folder / "long.ppm"));

  const Outcome bad = Tool(folder, "--levels 1 --save never.ppm");
  EXPECT_EQ(bad.code, 2);
  EXPECT_NE(bad.err.find("\"1\""), std::string::npos) << bad.err;
  // The bad value ends the run before the later --save, so no file may appear.
  EXPECT_FALSE(fs::exists(folder / "never.ppm"));
}

// Makes reference files through ordinary names first, then repeats the steps with "-" for input
// and output and expects the same bytes.
TEST(CliConventions, StandardInputAndOutputAsFilesWouldBe) {
  TempDir folder;
  WriteFile(folder / "in.ppm", PpmFile(testing::TestPicture(40, 30)));
  // A JPEG named nothing at all: the type comes from the bytes.
  WriteFile(folder / "photo", JpegFile(16, 16, Flat(16, 16, "\x30\x90\xE0")));
  ASSERT_EQ(Tool(folder, "--picture in.ppm --levels 3 --press ordered --save file.ppm").code, 0);
  ASSERT_EQ(Tool(folder, "--picture in.ppm --levels 3 --press ordered --save file.png").code, 0);
  struct Case {
    std::string input, arguments, same_as;
  };
  // The two cases also differ in where --format stands: before --save in one and after it in the
  // other.
  const Case cases[] = {
      {"cat in.ppm", "--picture - --levels 3 --press ordered --format ppm --save -", "file.ppm"},
      {"cat in.ppm", "--picture - --levels 3 --press ordered --save - --format png", "file.png"},
  };
  for (const Case& c : cases) {
    const Outcome piped = Tool(folder, c.arguments, c.input);
    EXPECT_EQ(piped.code, 0) << c.arguments << ": " << piped.err;
    // Equality of the whole stream also shows that no message is mixed into the picture on
    // standard output.
    EXPECT_EQ(piped.out, ReadFile(folder / c.same_as)) << c.arguments;
  }
  const Outcome jpeg =
      Tool(folder, "--picture - --press source --format bmp --save -", "cat photo");
  EXPECT_EQ(jpeg.code, 0) << jpeg.err;
  // BMP files start with these two letters.
  EXPECT_EQ(jpeg.out.substr(0, 2), "BM");

  // "-" has no extension to tell the type, so saving to it without --format is refused, and the
  // message names the option.
  const Outcome untyped = Tool(folder, "--picture in.ppm --save -");
  EXPECT_EQ(untyped.code, 2);
  EXPECT_TRUE(untyped.out.empty());
  EXPECT_NE(untyped.err.find("--format"), std::string::npos) << untyped.err;

  // The command true prints nothing, which gives the tool an empty standard input.
  const Outcome empty = Tool(folder, "--picture - --save x.png", "true");
  EXPECT_EQ(empty.code, 2);
  EXPECT_NE(empty.err.find("standard input"), std::string::npos) << empty.err;
}

TEST(CliConventions, StepFilesHoldWhatTheLineWould) {
  TempDir folder;
  // The comment line, the blank line and the spaces around --size 8 must make no difference. A
  // value runs to the end of its line, so "my result.ppm" needs no quotes; quotes are needed to
  // keep the leading space of " padded.ppm".
  WriteFile(folder / "steps.txt",
            "# the 8x8 matrix at four levels\n"
            "--levels 4,4,4\n"
            "\n"
            "   --size   8  \n"
            "--press ordered\n"
            "--save my result.ppm\n"
            "--save \" padded.ppm\"\n");
  const Outcome run = Tool(folder, "@steps.txt");
  ASSERT_EQ(run.code, 0) << run.err;
  ASSERT_EQ(Tool(folder, "--levels 4,4,4 --size 8 --press ordered --save line.ppm").code, 0);
  EXPECT_EQ(ReadFile(folder / "my result.ppm"), ReadFile(folder / "line.ppm"));
  EXPECT_EQ(ReadFile(folder / " padded.ppm"), ReadFile(folder / "line.ppm"));

  // A step file and more steps after it.
  WriteFile(folder / "levels.txt", "--levels 4,4,4\n--size 8\n");
  // Levels and size set in the step file still hold for the steps that follow it on the command
  // line.
  ASSERT_EQ(Tool(folder, "@levels.txt --press ordered --save after.ppm").code, 0);
  EXPECT_EQ(ReadFile(folder / "after.ppm"), ReadFile(folder / "line.ppm"));

  // The quote opened on the second line is not closed, and the message must give that place as
  // broken.txt:2.
  WriteFile(folder / "broken.txt", "--size 8\n--save \"open.ppm\n");
  const Outcome broken = Tool(folder, "@broken.txt");
  EXPECT_EQ(broken.code, 2);
  EXPECT_NE(broken.err.find("broken.txt:2"), std::string::npos) << broken.err;
  const Outcome missing = Tool(folder, "@absent.txt");
  EXPECT_EQ(missing.code, 2);
  EXPECT_NE(missing.err.find("\"absent.txt\""), std::string::npos) << missing.err;
}

// ---- many pictures ----

TEST(CliEach, EveryPictureAsAloneAndTheFailuresNamed) {
  TempDir folder;
  fs::create_directory(folder / "photos");
  for (int i = 0; i < 5; ++i) {
    // The widths run from 30 to 34, so a result saved under another picture's name would differ
    // from the one made alone.
    WriteFile(folder / Numbered("photos/p", i, ".ppm"), PpmFile(testing::TestPicture(30 + i, 20)));
  }
  // The header promises 4 * 4 * 3 = 48 sample bytes, but five follow.
  WriteFile(folder / "photos/bad.ppm", "P6\n4 4\n255\nshort");
  // {name} and {ext} are filled in for each picture: photos/p0.ppm is saved as out/p0.ppm.png.
  const std::string steps = "--levels 3 --size 8 --press ordered --save 'out/{name}.{ext}.png'";
  // The broken picture stands third, so the results for p2 to p4 show that the run goes on past a
  // failure. The exit code is 2 all the same.
  const Outcome batch = Tool(folder, steps +
                                         " --each photos/p0.ppm photos/p1.ppm photos/bad.ppm "
                                         "photos/p2.ppm photos/p3.ppm photos/p4.ppm");
  EXPECT_EQ(batch.code, 2);
  EXPECT_NE(batch.err.find("photos/bad.ppm: error: cannot read picture"), std::string::npos)
      << batch.err;
  EXPECT_NE(batch.err.find("5 of 6 pictures done"), std::string::npos) << batch.err;
  EXPECT_FALSE(fs::exists(folder / "out/bad.ppm.png"));
  for (int i = 0; i < 5; ++i) {
    const std::string name = Numbered("p", i, "");
    // The same steps for one picture at a time, without --each, give the bytes to compare with;
    // alone.png is overwritten on each round.
    ASSERT_EQ(Tool(folder, "--picture photos/" + name +
                               ".ppm --levels 3 --size 8 --press ordered --save alone.png")
                  .code,
              0);
    EXPECT_EQ(ReadFile(folder / ("out/" + name + ".ppm.png")), ReadFile(folder / "alone.png"))
        << name;
  }
  // Nothing but the results: no temporaries left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder / "out"), fs::directory_iterator()), 5);

  // With --quiet a successful batch writes nothing to standard error, not even the summary of
  // pictures done.
  const Outcome quiet = Tool(folder, steps + " --quiet --each photos/p0.ppm");
  EXPECT_EQ(quiet.code, 0);
  EXPECT_TRUE(quiet.err.empty()) << quiet.err;
}

// Each case is a batch that has to be refused as a whole before anything is saved. The missing out
// folder proves it, and it can serve all cases in turn because none of them may create it.
TEST(CliEach, TargetsThatClashRunNothing) {
  TempDir folder;
  WriteFile(folder / "a.ppm", PpmFile(testing::TestPicture()));
  fs::create_directory(folder / "b");
  WriteFile(folder / "b/a.ppm", PpmFile(testing::TestPicture()));
  struct Case {
    std::string arguments, named;
  };
  // {name} drops the folder, so a.ppm and b/a.ppm both become out/a.png, while a target without a
  // placeholder is the same for every picture. For a.ppm, '{stem}.ppm' is the source itself. The
  // other cases are an unknown placeholder, --picture together with --each, and --each with no
  // pictures.
  const Case cases[] = {
      {"--save 'out/{name}.png' --each a.ppm b/a.ppm", "would both be saved as \"out/a.png\""},
      {"--save out/one.png --each a.ppm b/a.ppm", "would both be saved"},
      {"--save '{stem}.ppm' --each a.ppm", "itself"},
      {"--save 'out/{nam}.png' --each a.ppm", "{nam}"},
      {"--picture a.ppm --save 'out/{name}.png' --each a.ppm", "--picture"},
      {"--save 'out/{name}.png' --each", "--each needs"},
  };
  for (const Case& c : cases) {
    const Outcome refused = Tool(folder, "--press ordered " + c.arguments);
    EXPECT_EQ(refused.code, 2) << c.arguments;
    EXPECT_NE(refused.err.find(c.named), std::string::npos) << c.arguments << ": " << refused.err;
    EXPECT_FALSE(fs::exists(folder / "out")) << c.arguments;
  }
  // {stem} keeps the folders apart.
  EXPECT_EQ(Tool(folder, "--press ordered --save 'out/{stem}.png' --each a.ppm b/a.ppm").code, 0);
  // {stem} is the path without its extension: a for the first picture and b/a for the second, so
  // the second result goes into a subfolder of out.
  EXPECT_TRUE(fs::exists(folder / "out/a.png") && fs::exists(folder / "out/b/a.png"));
}

// On a terminal the run shows how far it is; elsewhere it does not.
TEST(CliEach, ProgressBarOnATerminalOnly) {
  TempDir folder;
  // These words go straight to execv with no shell between, so they carry no quotes, and the paths
  // are given in full because nothing changes the folder.
  std::vector<std::string> args = {TRAMELLE_CLI_PATH,       "--press", "ordered", "--save",
                                   (folder / "{name}.png"), "--each"};
  for (int i = 0; i < 3; ++i) {
    const std::string picture = folder / Numbered("p", i, ".ppm");
    WriteFile(picture, PpmFile(testing::TestPicture()));
    args.push_back(picture);
  }
  int terminal = -1;
  // Tool sends both streams to files, so this run gets a pseudo-terminal instead. In the child it
  // becomes standard input, output and error; the parent reads from the other end.
  const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  // execv returns only on failure. The child then leaves through _exit, which skips the exit
  // handlers and buffered output copied from the test process; 127 is the shell's code for a
  // command not found.
  if (child == 0) {
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  std::string shown;
  char block[4096];
  // The output is drained before waitpid, since a child that fills the terminal's buffer would
  // block while the parent waits for it. Once the child is gone, Linux reports an error here
  // instead of an end of file, and the test for > 0 stops on both.
  for (ssize_t got; (got = read(terminal, block, sizeof block)) > 0;) shown.append(block, got);
  int status = 0;
  waitpid(child, &status, 0);
  close(terminal);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
  EXPECT_NE(shown.find("3/3"), std::string::npos) << shown;
  EXPECT_NE(shown.find("left"), std::string::npos) << shown;
  EXPECT_NE(shown.find("3 of 3 pictures done"), std::string::npos) << shown;

  const Outcome piped = Tool(folder, "--press ordered --save '{name}.png' --each p0.ppm p1.ppm");
  EXPECT_EQ(piped.code, 0);
  // The word "left" appeared on the terminal above, so its absence here shows that the bar is not
  // drawn into a file.
  EXPECT_EQ(piped.err.find("left"), std::string::npos) << piped.err;
}

// ---- smaller files ----

TEST(CliPng, SmallestExactLayout) {
  TempDir folder;
  struct Case {
    std::string steps;
    int colour_type, bit_depth;
  };
  // A palette index in PNG takes 1, 2, 4 or 8 bits. Two levels a channel give 2 * 2 * 2 = 8
  // colours, which need 3 bits and so are stored in 4; six levels give 216, which need 8. The four
  // greys fit 2 bits exactly, as each is 85 times its stored value.
  const Case cases[] = {
      {"--press mono", PNG_COLOR_TYPE_GRAY, 1},                             // black and white
      {"--levels 4 --press grey --press ordered", PNG_COLOR_TYPE_GRAY, 2},  // 0, 85, 170, 255
      {"--levels 2 --press ordered", PNG_COLOR_TYPE_PALETTE, 4},            // 8 colours
      {"--levels 6 --press ordered", PNG_COLOR_TYPE_PALETTE, 8},            // 216 colours
      {"--press source", PNG_COLOR_TYPE_RGB, 8},                            // the photograph itself
  };
  for (const Case& c : cases) {
    // One run saves both files from the same picture, so the PPM can serve as the exact reference
    // for the PNG.
    ASSERT_EQ(Tool(folder, c.steps + " --save out.png --save out.ppm").code, 0) << c.steps;
    const PngContent png = ReadPng(folder / "out.png");
    EXPECT_EQ(png.colour_type, c.colour_type) << c.steps;
    EXPECT_EQ(png.bit_depth, c.bit_depth) << c.steps;
    const Surface exact = ReadPpm(folder / "out.ppm");
    // Four bytes a pixel. This has to be fatal, because the loop below indexes rgba by the PPM's
    // pixel count.
    ASSERT_EQ(png.rgba.size(), 4 * exact.pixel_count()) << c.steps;
    int mismatches = 0;
    for (std::size_t i = 0; i < exact.pixel_count(); ++i) {
      const png_byte* p = &png.rgba[4 * i];
      // The tool's picture is opaque here, so alpha has to read back as 255 as well.
      if (PackColour(p[0], p[1], p[2]) != exact.Pixels()[i] || p[3] != 255) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0) << c.steps;
  }
  // 10 is one above the highest level, 9, that the test of all compression levels uses.
  const Outcome bad = Tool(folder, "--png-compression 10 --save x.png");
  EXPECT_EQ(bad.code, 2);
  EXPECT_NE(bad.err.find("\"10\""), std::string::npos) << bad.err;
}

// The bytes of all IDAT chunks of a PNG file, in order: its compressed rows.
std::string PixelData(const std::string& path) {
  const std::string file = ReadFile(path);
  std::string data;
  // A PNG starts with 8 signature bytes. Each chunk then has a 4-byte length, a 4-byte type, its
  // data and a 4-byte checksum, 12 bytes beside the data, so the condition makes sure that length
  // and type can be read.
  for (std::size_t at = 8; at + 12 <= file.size();) {
    std::size_t length = 0;
    // The length is stored high byte first. The cast to unsigned char keeps bytes from 0x80 up
    // from turning negative and spoiling the sum.
    for (std::size_t i = 0; i < 4; ++i)
      length = length << 8 | static_cast<unsigned char>(file[at + i]);
    // An encoder may split its compressed stream over several IDAT chunks, so their contents are
    // joined.
    if (file.compare(at + 4, 4, "IDAT") == 0) data += file.substr(at + 8, length);
    // The IHDR chunk, with 13 bytes of data, moves at from 8 to 8 + 12 + 13 = 33, where the next
    // chunk begins.
    at += 12 + length;
  }
  return data;
}

// Gives both encoders identical pixels and compares the file sizes, then the compressed data
// alone.
TEST(CliPng, NoLargerThanImageMagicksOfTheSamePixels) {
  if (!HasConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  TempDir folder;
  // A photograph at a camera's proportions, enlarged smoothly.
  ASSERT_EQ(Tool(folder, "--press source --save photo.ppm").code, 0);
  // The "!" makes convert use exactly 1024x768, whatever the proportions of the source.
  ASSERT_EQ(std::system(("convert '" + (folder / "photo.ppm") + "' -resize 1024x768! '" +
                         (folder / "photo.jpg") + "'")
                            .c_str()),
            0);
  for (const std::string levels : {"2", "4", "6"}) {
    ASSERT_EQ(Tool(folder, "--picture photo.jpg --levels " + levels +
                               " --size 8 --press ordered --save ours.png --save ours.ppm")
                  .code,
              0);
    // ImageMagick's PNG is made from our own PPM and not from the photograph, so only the encoding
    // can differ.
    ASSERT_EQ(
        std::system(
            ("convert '" + (folder / "ours.ppm") + "' '" + (folder / "theirs.png") + "'").c_str()),
        0);
    EXPECT_LE(fs::file_size(folder / "ours.png"), fs::file_size(folder / "theirs.png"))
        << levels << " levels";
    // Not by luck of ImageMagick's other chunks: the compressed pixels alone
    // are no larger.
    EXPECT_LE(PixelData(folder / "ours.png").size(), PixelData(folder / "theirs.png").size())
        << levels << " levels";
  }
}

TEST(CliPng, EveryCompressionLevelReadsBackExactly) {
  TempDir folder;
  ASSERT_EQ(Tool(folder, "--levels 4 --size 8 --press ordered --save out.ppm").code, 0);
  const Surface exact = ReadPpm(folder / "out.ppm");
  // Level 0 stores the rows uncompressed and 9 tries hardest. The pixels and the palette type must
  // be the same for all ten, while out.png is replaced each time.
  for (int level = 0; level <= 9; ++level) {
    const std::string steps = "--png-compression " + std::to_string(level) +
                              " --levels 4 --size 8 --press ordered --save out.png";
    ASSERT_EQ(Tool(folder, steps).code, 0) << steps;
    const PngContent png = ReadPng(folder / "out.png");
    EXPECT_EQ(png.colour_type, PNG_COLOR_TYPE_PALETTE) << steps;
    ASSERT_EQ(png.rgba.size(), 4 * exact.pixel_count()) << steps;
    int mismatches = 0;
    for (std::size_t i = 0; i < exact.pixel_count(); ++i) {
      const png_byte* p = &png.rgba[4 * i];
      if (PackColour(p[0], p[1], p[2]) != exact.Pixels()[i]) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0) << steps;
  }
}

// ---- pictures as cameras make them ----

TEST(CliCamera, EveryOrientationShowsUpright) {
  TempDir folder;
  // Stored as
  //   0 1 2
  //   3 4 5
  // each number a grey of 40 times it.
  Surface stored(3, 2);
  // i % 3 is the column and i / 3 the row, so number 4 lands at (1, 1) with the grey 160. The
  // highest grey, 200, still fits a byte.
  for (int i = 0; i < 6; ++i) stored.SetPixel(i % 3, i / 3, PackColour(40 * i, 40 * i, 40 * i));
  struct Case {
    int orientation;
    int width;
    std::vector<int> shown;  // row by row
  };
  // Orientations 5 to 8 swap width and height. For 6, a quarter turn clockwise, the left column 0,
  // 3 becomes the top row read as 3, 0, and the rows below it are 4, 1 and 5, 2.
  const Case cases[] = {
      {1, 3, {0, 1, 2, 3, 4, 5}}, {2, 3, {2, 1, 0, 5, 4, 3}}, {3, 3, {5, 4, 3, 2, 1, 0}},
      {4, 3, {3, 4, 5, 0, 1, 2}}, {5, 2, {0, 3, 1, 4, 2, 5}}, {6, 2, {3, 0, 4, 1, 5, 2}},
      {7, 2, {5, 2, 4, 1, 3, 0}}, {8, 2, {2, 5, 1, 4, 0, 3}},
  };
  for (const Case& c : cases) {
    testing::PngLayout layout;
    layout.chunks = {{"eXIf", testing::ExifWithOrientation(c.orientation)}};
    WriteFile(folder / "in.png", PngFile(3, 2, layout, testing::RgbRows(stored)));
    ASSERT_EQ(Tool(folder, "--picture in.png --press source --save out.ppm").code, 0);
    const Surface shown = ReadPpm(folder / "out.ppm");
    // The labels below are one flat list, so the width has to be checked separately to know where
    // its rows break.
    ASSERT_EQ(shown.width(), c.width) << c.orientation;
    std::vector<int> labels;
    // Dividing by 40 turns each grey back into its number: 160 gives 4.
    for (const ColourWord p : shown.Pixels()) labels.push_back(RedOf(p) / 40);
    EXPECT_EQ(labels, c.shown) << "orientation " << c.orientation;
  }
  // in.png is still the one written for the last case, orientation 8. With --no-orient its pixels
  // must come out as they were stored.
  ASSERT_EQ(Tool(folder, "--no-orient --picture in.png --press source --save out.ppm").code, 0);
  EXPECT_EQ(ReadPpm(folder / "out.ppm"), stored);
}

TEST(CliCamera, PhoneJpegTurnedAQuarter) {
  TempDir folder;
  // 16x8: the left half red, the right half blue; tagged "turn clockwise".
  std::string samples;
  // The samples contain zero bytes, so each pixel is built with an explicit length of 3; a plain
  // literal would end at the first zero.
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 16; ++x)
      samples += x < 8 ? std::string("\xFF\x00\x00", 3) : std::string("\x00\x00\xFF", 3);
  }
  testing::JpegLayout layout;
  // In a JPEG the Exif data follows the six bytes "Exif" and two zeros. The PNG test passes the
  // same data without this prefix, since the eXIf chunk has none.
  layout.exif = std::string("Exif\0\0", 6) + testing::ExifWithOrientation(6);
  WriteFile(folder / "phone.jpg", JpegFile(16, 8, samples, layout));
  ASSERT_EQ(Tool(folder, "--picture phone.jpg --press source --save out.ppm").code, 0);
  const Surface shown = ReadPpm(folder / "out.ppm");
  ASSERT_EQ(shown.width(), 8);
  ASSERT_EQ(shown.height(), 16);
  // The left half is now on top.
  EXPECT_GT(RedOf(shown.Pixel(4, 3)), 200);
  // JPEG is lossy, so the test asks for strong red and blue rather than exact values. Rows 3 and
  // 12 lie well away from the edge between the colours at row 8.
  EXPECT_GT(BlueOf(shown.Pixel(4, 12)), 200);
}

TEST(CliCamera, KeptAlphaBesideTheDitheredColours) {
  TempDir folder;
  // Four pixels of one colour at four opacities.
  testing::PngLayout layout{.colour_type = 6};
  // Colour type 6 is RGB with alpha. The length of 16 is spelled out because the first pixel's
  // alpha is a zero byte.
  WriteFile(folder / "clear.png", PngFile(4, 1, layout,
                                          {std::string("\x20\x40\x60\x00\x20\x40\x60\x55"
                                                       "\x20\x40\x60\xAA\x20\x40\x60\xFF",
                                                       16)}));
  ASSERT_EQ(Tool(folder, "--picture clear.png --press source --save flat.png --save flat.ppm").code,
            0);
  ASSERT_EQ(Tool(folder, "--keep-alpha --picture clear.png --press source --save kept.png").code,
            0);
  const PngContent flat = ReadPng(folder / "flat.png");
  const PngContent kept = ReadPng(folder / "kept.png");
  // The mask picks the alpha bit out of the colour type, so this holds for a grey, palette or RGB
  // file alike.
  EXPECT_EQ(flat.colour_type & PNG_COLOR_MASK_ALPHA, 0);
  EXPECT_EQ(kept.colour_type, PNG_COLOR_TYPE_RGB_ALPHA);
  ASSERT_EQ(kept.rgba.size(), 16u);
  const Surface over_white = ReadPpm(folder / "flat.ppm");
  const int alphas[] = {0x00, 0x55, 0xAA, 0xFF};
  for (int x = 0; x < 4; ++x) {
    const png_byte* p = &kept.rgba[4 * static_cast<std::size_t>(x)];
    EXPECT_EQ(p[3], alphas[x]) << x;
    // --keep-alpha adds the fourth channel without changing the other three: they have to match
    // the flattened picture even where the pixel is fully transparent.
    EXPECT_EQ(PackColour(p[0], p[1], p[2]), over_white.Pixel(x, 0)) << x;
  }
}

// An ICC profile of lcms2's making, described as `description`.
std::string Profile(cmsHPROFILE profile, const char* description) {
  // A null description leaves the profile with the text lcms2 gave it. cmsWriteTag keeps a copy of
  // its own, so the text can be freed straight away.
  if (description != nullptr) {
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, "en", "US", description);
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
    cmsMLUfree(text);
  }
  // The first call has no buffer and only reports the size; the second fills a string of that
  // length.
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::string bytes(size, '\0');
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  // The function closes the handle it is given, so a caller passes a newly made profile and must
  // not use it afterwards.
  cmsCloseProfile(profile);
  return bytes;
}

TEST(CliCamera, ColourProfilesOtherThanSrgbAreNamed) {
  TempDir folder;
  const cmsCIExyY white{0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE wide{{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  // One curve serves all three channels, so it is freed once, and only after the profile has been
  // built from it.
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  const std::string wide_profile =
      Profile(cmsCreateRGBProfile(&white, &wide, curves), "Tramelle Test Wide");
  cmsFreeToneCurve(gamma);
  const std::string srgb_profile = Profile(cmsCreate_sRGBProfile(), nullptr);
  const auto png_with = [](const std::string& profile) {
    testing::PngLayout layout;
    // An iCCP chunk holds a name, its closing zero, a zero for the compression method and then the
    // compressed profile; hence the five bytes in front. The JPEG helper takes the profile
    // uncompressed.
    layout.chunks = {{"iCCP", std::string("icc\0\0", 5) + testing::Compressed(profile)}};
    return PngFile(2, 2, layout, testing::RgbRows(testing::TestPicture(2, 2)));
  };
  const auto jpeg_with = [](const std::string& profile) {
    testing::JpegLayout layout;
    layout.icc = profile;
    return JpegFile(8, 8, Flat(8, 8, "\x50\x60\x70"), layout);
  };
  struct Case {
    std::string name, bytes;
    bool warned;
  };
  const Case cases[] = {
      {"wide.png", png_with(wide_profile), true},
      {"wide.jpg", jpeg_with(wide_profile), true},
      {"srgb.png", png_with(srgb_profile), false},
      {"srgb.jpg", jpeg_with(srgb_profile), false},
  };
  for (const Case& c : cases) {
    WriteFile(folder / c.name, c.bytes);
    // The picture held whole, and streamed.
    for (const char* steps :
         {" --press source --save out.png", " --press ordered --save out.png"}) {
      const Outcome run = Tool(folder, "--picture " + c.name + steps);
      EXPECT_EQ(run.code, 0) << c.name << steps << ": " << run.err;
      if (c.warned) {
        // Comparing all of standard error, not searching in it, also shows that the warning comes
        // once and alone.
        EXPECT_EQ(run.err, "warning: \"" + c.name +
                               "\" has the colour profile \"Tramelle Test Wide\"; its colours "
                               "are read as sRGB\n")
            << steps;
      } else {
        EXPECT_TRUE(run.err.empty()) << c.name << steps << ": " << run.err;
      }
    }
  }
}

// ---- matrices out ----

// The numbers of a text, in order.
std::vector<long> Numbers(const std::string& text) {
  std::vector<long> numbers;
  for (std::size_t i = 0; i < text.size();) {
    // isdigit is undefined for negative values, so the char is made unsigned first. Whatever is
    // not a digit only separates numbers, signs and points included.
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    std::size_t end = i;
    // stol sets end to the count of characters it used, measured from i. In "12,5" the first
    // number gives 2, the comma is stepped over, and 5 is read at position 3.
    numbers.push_back(std::stol(text.substr(i), &end));
    i += end;
  }
  return numbers;
}

TEST(CliExportMatrix, TheMatrixInUseInEveryFormat) {
  TempDir folder;
  ASSERT_EQ(Tool(folder,
                 "--size 8 --press ordered --export-matrix m.csv --export-matrix m.json "
                 "--export-matrix m.pgm")
                .code,
            0);
  // The same size and the same command inside this process give the matrix that the exported files
  // are checked against.
  PanelState panel;
  Program program(panel);
  panel.SetBoxText(kMatrixSizeBox, u"8");
  ASSERT_TRUE(OnCommand(program, kOrderedDitherCommand, 0).ok());
  std::vector<long> thresholds;  // row by row
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) thresholds.push_back(program.ThresholdMatrix[CellIndex(x, y)]);
  }
  EXPECT_EQ(Numbers(ReadFile(folder / "m.csv")), thresholds);

  std::vector<long> json = Numbers(ReadFile(folder / "m.json"));
  // Width and height, then 64 thresholds, then 64 ranks: 130 numbers in all.
  ASSERT_EQ(json.size(), 2 + 2 * 64u);
  EXPECT_EQ(json[0], 8);
  EXPECT_EQ(json[1], 8);
  EXPECT_EQ(std::vector<long>(json.begin() + 2, json.begin() + 66), thresholds);
  // The ranks: the order of the thresholds, 0 for the lowest.
  const std::vector<long> ranks(json.begin() + 66, json.end());
  // Checking every pair both ways also covers ties: equal thresholds must have equal ranks, for
  // otherwise one of the two comparisons would differ.
  for (std::size_t a = 0; a < 64; ++a) {
    for (std::size_t b = 0; b < 64; ++b) {
      EXPECT_EQ(ranks[a] < ranks[b], thresholds[a] < thresholds[b]) << a << ", " << b;
    }
  }

  const std::string pgm = ReadFile(folder / "m.pgm");
  const std::string header = "P5\n8 8\n65535\n";
  // A maximum of 65535 makes PGM use two bytes a sample, so 64 cells take 128 bytes.
  ASSERT_EQ(pgm.size(), header.size() + 128);
  EXPECT_EQ(pgm.substr(0, header.size()), header);
  for (std::size_t i = 0; i < 64; ++i) {
    // PGM stores the high byte of a sample first.
    const long value = static_cast<unsigned char>(pgm[header.size() + 2 * i]) * 256 +
                       static_cast<unsigned char>(pgm[header.size() + 2 * i + 1]);
    // The ranks 0 to 63 are stretched over the full range with integer division: 0 stays 0, 1
    // becomes 1040 and 63 becomes 65535.
    EXPECT_EQ(value, ranks[i] * 65535 / 63) << i;
  }

  const Outcome bad = Tool(folder, "--export-matrix m.txt");
  EXPECT_EQ(bad.code, 2);
  EXPECT_NE(bad.err.find("\"m.txt\""), std::string::npos);
}

// The cells that are white in a two-level dither of a flat grey, as a set
// of cell numbers y * 8 + x over an 8x8 picture.
std::set<int> LitCells(const Surface& picture) {
  std::set<int> lit;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      // Any non-zero pixel counts as lit. In a picture 8 wide, the pixel at x = 2, y = 1 is number
      // 10.
      if (picture.Pixel(x, y) != 0) lit.insert(y * picture.width() + x);
    }
  }
  return lit;
}

TEST(CliExportMatrix, ImageMagickLightsTheSameCellsInTheSameOrder) {
  if (!HasConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  TempDir folder;
  fs::create_directory(folder / "magick");
  // ImageMagick looks for a file called thresholds.xml in the folder that MAGICK_CONFIGURE_PATH
  // names, so the export needs this name and a folder to itself.
  ASSERT_EQ(Tool(folder, "--size 8 --press ordered --export-matrix magick/thresholds.xml").code, 0);
  // Every lit set of either tool, for greys from black to white: the two
  // agree when all of them nest in one chain, each set inside the next.
  std::vector<std::set<int>> chain;
  // Steps of 3 end exactly on 255, so both black and white are among the 86 greys.
  for (int grey = 0; grey <= 255; grey += 3) {
    Surface flat(8, 8);
    flat.Fill(PackColour(grey, grey, grey));
    WriteFile(folder / "flat.ppm", PpmFile(flat));
    ASSERT_EQ(
        Tool(folder, "--picture flat.ppm --levels 2 --size 8 --press ordered --save ours.ppm").code,
        0);
    const std::string theirs =
        "cd '" + folder.path().string() +
        "' && MAGICK_CONFIGURE_PATH=\"$PWD/magick\" convert flat.ppm -ordered-dither tramelle "
        "-depth 8 theirs.ppm";
    // -depth 8 in this command keeps the result at one byte a sample, which is what ReadPpm takes.
    ASSERT_EQ(std::system(theirs.c_str()), 0) << theirs;
    const std::set<int> ours = LitCells(ReadPpm(folder / "ours.ppm"));
    const std::set<int> magick = LitCells(ReadPpm(folder / "theirs.ppm"));
    chain.push_back(ours);
    chain.push_back(magick);
    // Both light about as many cells for one grey.
    EXPECT_LE(std::abs(static_cast<int>(ours.size()) - static_cast<int>(magick.size())), 1)
        << "grey " << grey;
  }
  // Sorted by size, the sets need checking only against their neighbours, because inclusion
  // carries over along the chain. Two sets of equal size pass only if they are identical.
  // std::includes needs sorted ranges, which std::set provides.
  std::sort(chain.begin(), chain.end(),
            [](const std::set<int>& a, const std::set<int>& b) { return a.size() < b.size(); });
  for (std::size_t i = 1; i < chain.size(); ++i) {
    EXPECT_TRUE(
        std::includes(chain[i].begin(), chain[i].end(), chain[i - 1].begin(), chain[i - 1].end()))
        << "a set of " << chain[i - 1].size() << " cells is not inside one of " << chain[i].size();
  }
  // The two ends show that the chain really runs from no cell to all 64, so the nesting was not
  // proved on a few equal sets.
  EXPECT_EQ(chain.front().size(), 0u);
  EXPECT_EQ(chain.back().size(), 64u);
}

// ---- window and command line agree ----

TEST(CliPreset, ChoosingTheChosenPresetKeepsTheBoxes) {
  TempDir folder;
  // Item 0 is already the chosen one, so choosing it again must leave the 5 in the level boxes,
  // just as --list-event does in the next run.
  ASSERT_EQ(Tool(folder, "--levels 5 --preset 0 --press ordered --save again.ppm").code, 0);
  ASSERT_EQ(Tool(folder, "--levels 5 --list-event --press ordered --save listed.ppm").code, 0);
  // Going to item 1 and back is a real change each time, so the 5 is replaced by the preset's own
  // values and the result equals a run that set no levels.
  ASSERT_EQ(Tool(folder, "--levels 5 --preset 1 --preset 0 --press ordered --save back.ppm").code,
            0);
  ASSERT_EQ(Tool(folder, "--press ordered --save start.ppm").code, 0);
  EXPECT_EQ(ReadFile(folder / "again.ppm"), ReadFile(folder / "listed.ppm"));
  // Choosing another item and then this one again rewrites the boxes.
  EXPECT_EQ(ReadFile(folder / "back.ppm"), ReadFile(folder / "start.ppm"));
}

}  // namespace
}  // namespace tramelle
