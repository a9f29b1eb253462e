// Palettes from names, colour lists and files, and the refusals of bad ones.
#include "matrix/palette_sources.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "matrix/palette.h"
#include "matrix/palette_files.h"

namespace tramelle {
namespace {

// Checks the palettes made from a built-in name, from a colour list typed as text and from the
// bytes of a palette file. Each table of cases goes through one lookup or parser; good input is
// compared colour by colour, bad input by the English text of its refusal. Expected colours stand
// in the tables as 0xRRGGBB and pass through this helper, so the tests do not depend on how
// PackColour lays out a word. The tests share no state, and the palette files are byte vectors
// made here.
constexpr ColourWord Rgb(std::uint32_t rgb) {
  return PackColour(static_cast<int>(rgb >> 16), static_cast<int>((rgb >> 8) & 0xFFu),
                    static_cast<int>(rgb & 0xFFu));
}

std::vector<ColourWord> Written(const Palette& palette) {
  std::vector<ColourWord> colours;
  for (const PaletteEntry& e : palette.entries()) colours.push_back(e.written);
  return colours;
}

// An entry that was given no shown colour is expected to repeat its written one here, so the two
// lists have the same length.
std::vector<ColourWord> Shown(const Palette& palette) {
  std::vector<ColourWord> colours;
  for (const PaletteEntry& e : palette.entries()) colours.push_back(e.shown);
  return colours;
}

TEST(BuiltInPaletteTest, CarryTheirPublishedColoursInOrder) {
  struct Case {
    std::string_view name;
    int size;
    std::uint32_t first;
    std::uint32_t second;
    std::uint32_t last;
  };
  constexpr Case kCases[] = {
      {"bw", 2, 0x000000, 0xFFFFFF, 0xFFFFFF},        {"gameboy", 4, 0x0F380F, 0x306230, 0x9BBC0F},
      {"cga", 4, 0x000000, 0x55FFFF, 0xFFFFFF},       {"cga16", 16, 0x000000, 0x0000AA, 0xFFFFFF},
      {"ega", 64, 0x000000, 0x0000AA, 0xFFFFFF},      {"c64", 16, 0x000000, 0xFFFFFF, 0x959595},
      {"zx", 15, 0x000000, 0x0000D7, 0xFFFFFF},       {"pico8", 16, 0x000000, 0x1D2B53, 0xFFCCAA},
      {"websafe", 216, 0x000000, 0x000033, 0xFFFFFF}, {"eink-bwr", 3, 0x000000, 0xFFFFFF, 0xFF0000},
      {"eink-bwy", 3, 0x000000, 0xFFFFFF, 0xFFFF00},  {"eink-7", 7, 0x000000, 0xFFFFFF, 0xFF8000},
      {"mac16", 16, 0xFFFFFF, 0xFCF305, 0x000000},    {"win16", 16, 0x000000, 0x800000, 0xFFFFFF},
  };
  // The loop indexes BuiltInPalettes() by the table's k, so the lengths must agree before it
  // starts. A palette added to the library needs a row here, at the same place in the order.
  ASSERT_EQ(BuiltInPalettes().size(), std::size(kCases));
  for (std::size_t k = 0; k < std::size(kCases); ++k) {
    const Case& c = kCases[k];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BuiltInPalettes()[k].name, c.name);
    EXPECT_EQ(BuiltInPalettes()[k].size, c.size);
    const StatusOr<Palette> palette = BuiltInPalette(c.name);
    ASSERT_TRUE(palette.ok());
    // Fatal, because c.size - 1 serves as an index below.
    ASSERT_EQ(palette->size(), c.size);
    EXPECT_EQ(palette->written(0), Rgb(c.first));
    EXPECT_EQ(palette->written(1), Rgb(c.second));
    EXPECT_EQ(palette->written(c.size - 1), Rgb(c.last));
    EXPECT_FALSE(palette->HasShownColours());
  }
  // The EGA's brown (index 20) and the sixth CGA colour agree.
  EXPECT_EQ(BuiltInPalette("ega")->written(20), BuiltInPalette("cga16")->written(6));
}

TEST(BuiltInPaletteTest, AnUnknownNameIsRefusedWithTheNames) {
  const StatusOr<Palette> palette = BuiltInPalette("gamebox");
  ASSERT_FALSE(palette.ok());
  // rfind from position 0 can match only at the very start, so 0 means that the message begins
  // with this text. The names after "gameboy," may change without breaking the test.
  EXPECT_EQ(
      palette.status().english().rfind("unknown palette \"gamebox\" (built in: bw, gameboy,", 0),
      0u)
      << palette.status().english();
}

TEST(ParseColourTest, ReadsHexAndCssNames) {
  struct Case {
    std::string_view text;
    std::uint32_t rgb;
  };
  // A three-digit colour doubles each digit, so #c00 is 0xCC0000. Letter case matters neither in
  // digits nor in names.
  constexpr Case kCases[] = {
      {"#000", 0x000000},        {"#c00", 0xCC0000},          {"#FfA500", 0xFFA500},
      {"#0a0B0c", 0x0A0B0C},     {"teal", 0x008080},          {"RebeccaPurple", 0x663399},
      {"grey", 0x808080},        {"gray", 0x808080},          {"aliceblue", 0xF0F8FF},
      {"yellowgreen", 0x9ACD32}, {"darkslategrey", 0x2F4F4F}, {"WHITE", 0xFFFFFF},
  };
  for (const Case& c : kCases) {
    const StatusOr<ColourWord> colour = ParseColour(c.text);
    ASSERT_TRUE(colour.ok()) << c.text;
    EXPECT_EQ(*colour, Rgb(c.rgb)) << c.text;
  }
  // Three or six digits must follow the #: 2, 5 and 7 are refused. A name must match as a whole,
  // so "tealx" is not read as teal.
  for (const std::string_view bad : {"#12", "#ggg", "", "#", "tealx", "#12345", "#1234567", "12"}) {
    const StatusOr<ColourWord> colour = ParseColour(bad);
    ASSERT_FALSE(colour.ok()) << bad;
    EXPECT_NE(colour.status().english().find("bad colour \"" + std::string(bad) + "\""),
              std::string::npos)
        << colour.status().english();
  }
}

TEST(ParseColourListTest, KeepsOrderAndShownColours) {
  // Blanks, a comma or both part the colours. The equals sign adds a shown colour: navy is written
  // as 0x000080 but shown as 0x101050. The second argument is the name that refusals begin with.
  const StatusOr<Palette> list = ParseColourList("#000 #fff, #c00  navy=#101050", "--palette");
  ASSERT_TRUE(list.ok()) << list.status().english();
  EXPECT_EQ(Written(*list),
            (std::vector<ColourWord>{Rgb(0x000000), Rgb(0xFFFFFF), Rgb(0xCC0000), Rgb(0x000080)}));
  EXPECT_EQ(Shown(*list),
            (std::vector<ColourWord>{Rgb(0x000000), Rgb(0xFFFFFF), Rgb(0xCC0000), Rgb(0x101050)}));
  EXPECT_TRUE(list->HasShownColours());

  struct Bad {
    std::string text;
    std::string_view message;
  };
  // One more than a palette holds. The same colour 257 times still makes 257 entries, so repeats
  // are counted and not merged.
  std::string many;
  for (int k = 0; k < 257; ++k) many += "#123 ";
  const Bad kBad[] = {
      {"", "--palette: no colours"},
      {" , ", "--palette: no colours"},
      {"#000 #12x", "--palette: bad colour \"#12x\" (not a hex digit)"},
      {"#000=", "--palette: bad colour \"\""},
      {"chartreuse blurple", "--palette: bad colour \"blurple\""},
      {many, "--palette: 257 colours, more than the 256 a palette holds"},
  };
  for (const Bad& bad : kBad) {
    const StatusOr<Palette> palette = ParseColourList(bad.text, "--palette");
    ASSERT_FALSE(palette.ok()) << bad.text;
    EXPECT_EQ(palette.status().english().rfind(bad.message, 0), 0u) << palette.status().english();
  }
}

// A literal becomes a string_view that ends at its first zero byte; the texts here hold none.
std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// The 772-byte Adobe table of `count` colours k * 0x010203.
std::vector<std::uint8_t> ActTable(int count, bool with_count) {
  // 256 colours of 3 bytes. The whole table is filled whatever `count` says, so a reader that
  // ignored the count would give 256 colours instead of 3 and fail.
  std::vector<std::uint8_t> bytes(768, 0);
  for (int k = 0; k < 256; ++k) {
    bytes[static_cast<std::size_t>(3 * k)] = static_cast<std::uint8_t>(k);
    // The cast keeps the low 8 bits: for k = 255, 510 becomes 254, and the 765 of the next line
    // becomes 253.
    bytes[static_cast<std::size_t>(3 * k + 1)] = static_cast<std::uint8_t>(2 * k);
    bytes[static_cast<std::size_t>(3 * k + 2)] = static_cast<std::uint8_t>(3 * k);
  }
  // The count goes high byte first, 257 as 0x01 0x01. With the two bytes after it the table grows
  // from 768 to 772.
  if (with_count) {
    bytes.push_back(static_cast<std::uint8_t>(count >> 8));
    bytes.push_back(static_cast<std::uint8_t>(count & 0xFF));
    bytes.push_back(0xFF);
    bytes.push_back(0xFF);
  }
  return bytes;
}

TEST(PaletteFileTest, ReadsEachFormat) {
  struct Case {
    std::string_view name;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint32_t> written;
    std::vector<std::uint32_t> shown;  // empty: as written
  };
  // A second colour on a line is the shown one: "255 0 0 176 48 48" is written 0xFF0000 and shown
  // 0xB03030. The literal with the byte order mark is split in two because a \x escape takes in
  // all the hex digits that follow, and 123456 would become part of it.
  const Case kCases[] = {
      {"a.gpl",
       Bytes("GIMP Palette\nName: Three\nColumns: 3\n# a comment\n\n"
             "  0   0   0\tBlack\n255 255 255 White\n255   0   0  176 48 48  red, as shown\n"),
       {0x000000, 0xFFFFFF, 0xFF0000},
       {0x000000, 0xFFFFFF, 0xB03030}},
      // Four numbers before the name are a colour and a name that starts with a number.
      {"B.GPL", Bytes("GIMP Palette\r\n10 20 30 7 up\r\n"), {0x0A141E}, {}},
      {"a.hex",
       Bytes("ff0000\n#00FF00\n\n0000ff 202080\n"),
       {0xFF0000, 0x00FF00, 0x0000FF},
       {0xFF0000, 0x00FF00, 0x202080}},
      {"a.hex",
       Bytes("\xEF\xBB\xBF"
             "123456"),
       {0x123456},
       {}},
      {"a.pal",
       Bytes("JASC-PAL\r\n0100\r\n2\r\n1 2 3\r\n255 254 253 200 200 200\r\n"),
       {0x010203, 0xFFFEFD},
       {0x010203, 0xC8C8C8}},
      {"a.act", ActTable(3, true), {0x000000, 0x010203, 0x020406}, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const StatusOr<Palette> palette = ParsePaletteFile(c.name, c.bytes);
    ASSERT_TRUE(palette.ok()) << palette.status().english();
    std::vector<ColourWord> written;
    for (const std::uint32_t rgb : c.written) written.push_back(Rgb(rgb));
    EXPECT_EQ(Written(*palette), written);
    std::vector<ColourWord> shown = written;
    if (!c.shown.empty()) {
      shown.clear();
      for (const std::uint32_t rgb : c.shown) shown.push_back(Rgb(rgb));
    }
    EXPECT_EQ(Shown(*palette), shown);
  }
  const StatusOr<Palette> all = ParsePaletteFile("all.act", ActTable(0, false));
  ASSERT_TRUE(all.ok());
  ASSERT_EQ(all->size(), 256);
  EXPECT_EQ(all->written(255), PackColour(255, 254, 253));
}

TEST(PaletteFileTest, RefusesBrokenFilesNamingFileAndLine) {
  std::string gpl_many = "GIMP Palette\n";
  std::string hex_many;
  for (int k = 0; k < 257; ++k) {
    gpl_many += "1 2 3\n";
    hex_many += "010203\n";
  }
  struct Case {
    std::string_view name;
    std::vector<std::uint8_t> bytes;
    std::string_view message;
  };
  const Case kCases[] = {
      {"p.gpl", Bytes(""), "p.gpl: not a GIMP palette"},
      {"p.gpl", Bytes("GIMP Palette\n# nothing\n"), "p.gpl: no colours"},
      {"p.gpl", Bytes("GIMP Palette\n1 2 3\n1 2 300 x\n"),
       "p.gpl: line 3: bad colour \"1 2 300 x\""},
      {"p.gpl", Bytes("GIMP Palette\n1 2\n"), "p.gpl: line 2: bad colour \"1 2\""},
      {"p.gpl", Bytes(gpl_many), "p.gpl: line 258: more than 256 colours"},
      {"p.hex", Bytes("ff0000\nGG0000\n"), "p.hex: line 2: bad colour \"GG0000\""},
      {"p.hex", Bytes("ff00\n"), "p.hex: line 1: bad colour \"ff00\""},
      {"p.hex", Bytes("ff0000 00ff00 0000ff\n"), "p.hex: line 1: bad colour"},
      {"p.hex", Bytes("\n\n"), "p.hex: no colours"},
      {"p.hex", Bytes(hex_many), "p.hex: line 257: more than 256 colours"},
      {"p.pal", Bytes("JASC\n0100\n1\n1 2 3\n"), "p.pal: not a JASC palette"},
      {"p.pal", Bytes("JASC-PAL\n0100\nmany\n1 2 3\n"), "p.pal: line 3: bad colour count \"many\""},
      {"p.pal", Bytes("JASC-PAL\n0100\n2\n1 2 3\n"), "p.pal: 1 colours, not the 2 its count gives"},
      {"p.pal", Bytes("JASC-PAL\n0100\n1\n1 2 3\n4 5 6\n"),
       "p.pal: line 5: more colours than the count of 1"},
      {"p.pal", Bytes("JASC-PAL\n0100\n1\n1 2 3 4\n"), "p.pal: line 4: bad colour \"1 2 3 4\""},
      {"p.pal", Bytes("JASC-PAL\n0100\n300\n"), "p.pal: line 3: 300 colours, more than 256"},
      {"p.pal", Bytes("JASC-PAL\n0100\n0\n"), "p.pal: no colours"},
      {"p.act", Bytes("abc"), "p.act: 3 bytes; an Adobe colour table has 768, or 772"},
      {"p.act", ActTable(0, true), "p.act: no colours"},
      {"p.act", ActTable(257, true), "p.act: a count of 257 colours, more than 256"},
      {"p.txt", Bytes("ff0000\n"), "p.txt: not a palette file"},
  };
  for (const Case& c : kCases) {
    const StatusOr<Palette> palette = ParsePaletteFile(c.name, c.bytes);
    ASSERT_FALSE(palette.ok()) << c.message;
    EXPECT_EQ(palette.status().english().rfind(c.message, 0), 0u)
        << "wanted: " << c.message << "\ngot:    " << palette.status().english();
  }
  // The ending matches in either case but needs its dot, so a file called just "gpl" does not
  // count.
  EXPECT_TRUE(IsPaletteFileName("x.Hex"));
  EXPECT_FALSE(IsPaletteFileName("x.png"));
  EXPECT_FALSE(IsPaletteFileName("gpl"));
}

}  // namespace
}  // namespace tramelle
