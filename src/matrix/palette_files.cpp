/*
 * Reads palette files of four formats, chosen by the file name's extension alone. The three text
 * formats are split into lines and words, the table format is read straight from its bytes, and
 * each parser feeds its colours to a Reader, which holds the entries and words the errors. The
 * first error ends the read, so no partial palette comes back. The final checks are those of
 * Palette::Make, which is also what refuses a file without colours.
 */
#include "matrix/palette_files.h"

#include <charconv>
#include <optional>
#include <string>
#include <vector>

namespace tramelle {
namespace {

enum class PaletteFormat { kGpl, kHex, kJasc, kAct };

// Takes what follows the last dot, with ASCII capitals lowered, so "a.b.GPL" is a .gpl file. A
// name without a dot, or ending in one, has no format.
std::optional<PaletteFormat> FormatOf(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string ext(file_name.substr(dot + 1));
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (ext == "gpl") return PaletteFormat::kGpl;
  if (ext == "hex") return PaletteFormat::kHex;
  if (ext == "pal") return PaletteFormat::kJasc;
  if (ext == "act") return PaletteFormat::kAct;
  return std::nullopt;
}

// The file's text split into lines, line endings of either kind dropped.
std::vector<std::string_view> LinesOf(std::span<const std::uint8_t> bytes) {
  // The lines, and the words cut from them, are views into `bytes`, which must outlive them.
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // Left in place, the byte-order mark would stick to the first word and spoil the signature or
  // colour there.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Blank lines are kept, so that an index into the result plus one is the line number in the
    // file. "a\n\nb\n" gives "a", "" and "b": a final line end adds no further line.
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Splits at runs of blanks and tabs, so no word is empty and a caller may take front() of one.
std::vector<std::string_view> WordsOf(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    if (line[at] == ' ' || line[at] == '\t') {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

std::optional<int> ChannelOf(std::string_view word) {
  int value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  // from_chars stops quietly at the first character that does not fit, so the end is compared to
  // refuse "12x". It accepts a minus sign, hence the test for negative values.
  if (error != std::errc() || end != word.data() + word.size() || value < 0 || value > 255) {
    return std::nullopt;
  }
  return value;
}

// Looks at the first three words only; what follows them is for the caller to judge.
std::optional<ColourWord> DecimalColour(std::span<const std::string_view> words) {
  if (words.size() < 3) return std::nullopt;
  const auto r = ChannelOf(words[0]);
  const auto g = ChannelOf(words[1]);
  const auto b = ChannelOf(words[2]);
  if (!r || !g || !b) return std::nullopt;
  return PackColour(*r, *g, *b);
}

// Six digits of either case, after at most one "#". "#ff8000" collects 0xff8000, which splits into
// 255, 128 and 0.
std::optional<ColourWord> HexColour(std::string_view word) {
  if (!word.empty() && word.front() == '#') word.remove_prefix(1);
  if (word.size() != 6) return std::nullopt;
  std::uint32_t rgb = 0;
  for (const char c : word) {
    // Stays -1 unless one of the three ranges matches, which marks a character that is no hex
    // digit.
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (d < 0) return std::nullopt;
    rgb = rgb << 4 | static_cast<std::uint32_t>(d);
  }
  return PackColour(static_cast<int>(rgb >> 16), static_cast<int>((rgb >> 8) & 0xFFu),
                    static_cast<int>(rgb & 0xFFu));
}

// Gathers the entries of one file and puts the file's name in front of each message. The parsers
// take it by value, so each works on a Reader of its own.
class Reader {
 public:
  explicit Reader(std::string_view file_name) : file_name_(file_name) {}

  // `line` is an index from 0; the message counts from 1.
  Status LineError(std::size_t line, std::string_view what) const {
    return Status::Error(file_name_ + ": line " + std::to_string(line + 1) + ": " +
                         std::string(what));
  }
  Status FileError(std::string_view what) const {
    return Status::Error(file_name_ + ": " + std::string(what));
  }
  // Adds an entry; refuses the 257th, naming its line.
  Status Add(std::size_t line, PaletteEntry entry) {
    if (entries_.size() == static_cast<std::size_t>(kMaxPaletteSize)) {
      return LineError(line, "more than 256 colours");
    }
    entries_.push_back(entry);
    return Status::Ok();
  }
  // Moves the entries out, so it must be the last call on a Reader.
  StatusOr<Palette> Finish() { return Palette::Make(std::move(entries_), file_name_); }
  std::size_t count() const { return entries_.size(); }

 private:
  std::string file_name_;
  std::vector<PaletteEntry> entries_;
};

// Cuts long lines to 40 bytes, so that a file with few line ends does not flood the message.
std::string Quoted(std::string_view line) {
  constexpr std::size_t kShown = 40;
  std::string quoted = "\"";
  quoted.append(line.substr(0, kShown));
  if (line.size() > kShown) quoted.append("...");
  quoted.push_back('"');
  return quoted;
}

// Three numbers, or six with the shown colour, as .gpl and .pal lines hold.
std::optional<PaletteEntry> DecimalEntry(const std::vector<std::string_view>& words) {
  const auto written = DecimalColour(words);
  if (!written) return std::nullopt;
  PaletteEntry entry{*written, *written};
  // In a .gpl line the words after the written colour may be its name, so words four to six count
  // as the shown colour only if all are channels. "255 0 0 1 2 3" shows as 1, 2, 3, while "255 0 0
  // a warm red" shows as written.
  if (words.size() >= 6) {
    if (const auto shown = DecimalColour(std::span(words).subspan(3))) entry.shown = *shown;
  }
  return entry;
}

StatusOr<Palette> ReadGpl(Reader reader, const std::vector<std::string_view>& lines) {
  // Compared word by word, so extra blanks or tabs in the first line do no harm.
  if (lines.empty() || WordsOf(lines[0]) != std::vector<std::string_view>{"GIMP", "Palette"}) {
    return reader.FileError("not a GIMP palette (its first line is not \"GIMP Palette\")");
  }
  for (std::size_t k = 1; k < lines.size(); ++k) {
    const std::vector<std::string_view> words = WordsOf(lines[k]);
    // The emptiness test comes first because words[0] must exist. Only a first word starting with
    // "#" makes a comment.
    if (words.empty() || words[0].front() == '#') continue;
    if (words[0] == "Name:" || words[0] == "Columns:") continue;
    const auto entry = DecimalEntry(words);
    if (!entry) {
      return reader.LineError(
          k, "bad colour " + Quoted(lines[k]) + " (a colour is three numbers 0..255)");
    }
    if (Status status = reader.Add(k, *entry); !status.ok()) return status;
  }
  return reader.Finish();
}

StatusOr<Palette> ReadHex(Reader reader, const std::vector<std::string_view>& lines) {
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const std::vector<std::string_view> words = WordsOf(lines[k]);
    if (words.empty()) continue;
    const auto written = HexColour(words[0]);
    // One word means the colour shows as written. A second word replaces this outright, so a bad
    // one leaves `shown` empty and the line is refused rather than falling back.
    std::optional<ColourWord> shown = written;
    if (words.size() >= 2) shown = HexColour(words[1]);
    if (!written || !shown || words.size() > 2) {
      return reader.LineError(k, "bad colour " + Quoted(lines[k]) +
                                     " (a line is RRGGBB, or RRGGBB and the shown RRGGBB)");
    }
    if (Status status = reader.Add(k, {*written, *shown}); !status.ok()) return status;
  }
  return reader.Finish();
}

StatusOr<Palette> ReadJasc(Reader reader, const std::vector<std::string_view>& lines) {
  if (lines.empty() || WordsOf(lines[0]) != std::vector<std::string_view>{"JASC-PAL"}) {
    return reader.FileError("not a JASC palette (its first line is not \"JASC-PAL\")");
  }
  // The second line only has to be a single word; its value is not looked at.
  if (lines.size() < 3 || WordsOf(lines[1]).size() != 1) {
    return reader.FileError("not a JASC palette (no version and count lines)");
  }
  const std::vector<std::string_view> count_words = WordsOf(lines[2]);
  // Anything but one whole number ends as -1. A negative number parses, but is refused by the same
  // test below.
  int count = -1;
  if (count_words.size() == 1) {
    const auto [end, error] = std::from_chars(count_words[0].data(),
                                              count_words[0].data() + count_words[0].size(), count);
    if (error != std::errc() || end != count_words[0].data() + count_words[0].size()) count = -1;
  }
  if (count < 0) return reader.LineError(2, "bad colour count " + Quoted(lines[2]));
  if (count > kMaxPaletteSize) {
    return reader.LineError(2, std::to_string(count) + " colours, more than 256");
  }
  for (std::size_t k = 3; k < lines.size(); ++k) {
    const std::vector<std::string_view> words = WordsOf(lines[k]);
    if (words.empty()) continue;
    const auto entry = DecimalEntry(words);
    if (!entry || (words.size() != 3 && words.size() != 6)) {
      return reader.LineError(
          k, "bad colour " + Quoted(lines[k]) + " (a colour is three numbers 0..255)");
    }
    // Checked before adding, so the message names the first surplus line. A bad colour there is
    // reported as such first.
    if (reader.count() == static_cast<std::size_t>(count)) {
      return reader.LineError(k, "more colours than the count of " + std::to_string(count));
    }
    if (Status status = reader.Add(k, *entry); !status.ok()) return status;
  }
  // Surplus lines have been refused above, so a difference here means too few colours, which shows
  // only at the end of the file.
  if (reader.count() != static_cast<std::size_t>(count)) {
    return reader.FileError(std::to_string(reader.count()) + " colours, not the " +
                            std::to_string(count) + " its count gives");
  }
  return reader.Finish();
}

StatusOr<Palette> ReadAct(Reader reader, std::span<const std::uint8_t> bytes) {
  constexpr std::size_t kTable = 3 * 256;
  if (bytes.size() != kTable && bytes.size() != kTable + 4) {
    return reader.FileError(std::to_string(bytes.size()) +
                            " bytes; an Adobe colour table has 768, or 772 with its count");
  }
  std::size_t count = 256;
  if (bytes.size() == kTable + 4) {
    // The count is stored high byte first: 0x01 0x00 is 256 and 0x00 0x10 is 16. The two bytes
    // after it are not read.
    count = static_cast<std::size_t>(bytes[kTable]) << 8 | bytes[kTable + 1];
    if (count > 256) {
      return reader.FileError("a count of " + std::to_string(count) + " colours, more than 256");
    }
  }
  // With `count` at most 256 the highest index is 3 * 255 + 2 = 767, inside the table. Add cannot
  // reach its limit either, so the line index 0 passed to it appears in no message.
  for (std::size_t k = 0; k < count; ++k) {
    const ColourWord c = PackColour(bytes[3 * k], bytes[3 * k + 1], bytes[3 * k + 2]);
    if (Status status = reader.Add(0, {c, c}); !status.ok()) return status;
  }
  return reader.Finish();
}

}  // namespace

bool IsPaletteFileName(std::string_view file_name) { return FormatOf(file_name).has_value(); }

StatusOr<Palette> ParsePaletteFile(std::string_view file_name,
                                   std::span<const std::uint8_t> bytes) {
  const auto format = FormatOf(file_name);
  // Made before the format is checked, so that an unknown extension is also reported under the
  // file's name.
  Reader reader(file_name);
  if (!format) {
    return reader.FileError("not a palette file (palette files end in .gpl, .hex, .pal or .act)");
  }
  switch (*format) {
    case PaletteFormat::kGpl:
      return ReadGpl(std::move(reader), LinesOf(bytes));
    case PaletteFormat::kHex:
      return ReadHex(std::move(reader), LinesOf(bytes));
    case PaletteFormat::kJasc:
      return ReadJasc(std::move(reader), LinesOf(bytes));
    case PaletteFormat::kAct:
      return ReadAct(std::move(reader), bytes);
  }
  // Each case above returns, so this is reached only by a value that is none of the enumerators.
  return reader.FileError("not a palette file");
}

}  // namespace tramelle
