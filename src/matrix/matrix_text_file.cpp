/*
 * Reads a matrix from text and decides whether its numbers are ranks or ready thresholds.
 * ParseMatrixText cuts the text into lines, ReadLine turns each into entries that remember their
 * place, and the finished grid is then tested as a whole. Ranks are normalised to thresholds,
 * while other values must already lie in 0..255. The first problem found ends the reading with a
 * message in English and Japanese.
 */
#include "matrix/matrix_text_file.h"

#include <string>
#include <vector>

#include "base/messages.h"

namespace tramelle {
namespace {

constexpr int kThresholdScale = 255;
// More digits than any sensible entry; keeps the value far from overflow.
constexpr std::size_t kMaxDigits = 9;

// The position is kept because the range check runs only after the whole text is read and must
// still name the place.
struct Entry {
  int value;
  int line;
  int column;
};

std::string Where(int line, int column) {
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

std::string WhereJapanese(int line, int column) {
  return std::to_string(line) + "行" + std::to_string(column) + "列";
}

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == ','; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

Status RefuseAt(int line, int column, const std::string& english, const std::string& japanese) {
  return Status::Refused(Where(line, column) + ": " + english,
                         WhereJapanese(line, column) + ": " + japanese);
}

// The entries of one line (without its end), appended to `row`.
Status ReadLine(std::string_view text, int line, std::vector<Entry>& row) {
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (IsSeparator(c)) {
      ++i;
      continue;
    }
    // Columns count from 1 and in bytes, so a multi-byte character moves the count by more than
    // one.
    const int column = static_cast<int>(i) + 1;
    const bool negative = c == '-';
    std::size_t digits_from = negative ? i + 1 : i;
    std::size_t end = digits_from;
    while (end < text.size() && IsDigit(text[end])) ++end;
    // No digit follows, either after a minus sign or at the entry's start. In "12 -x" the x is
    // reported, at column 5, not the minus sign.
    if (end == digits_from) {
      const std::size_t bad = digits_from;
      const int bad_column = static_cast<int>(bad) + 1;
      if (bad == text.size()) {
        return RefuseAt(line, bad_column, "a minus sign without digits",
                        "マイナス記号の後に数字がありません");
      }
      const std::string shown = Quoted(text.substr(bad, 1));
      return RefuseAt(line, bad_column, shown + " is not a digit, blank, tab, comma or minus sign",
                      shown + "は使えない文字です(数字、空白、タブ、カンマ、マイナス記号のみ)");
    }
    // Numbers need a separator between them: "12-3" is refused at column 3 instead of being read
    // as 12 and -3.
    if (end < text.size() && !IsSeparator(text[end])) {
      const std::string shown = Quoted(text.substr(end, 1));
      return RefuseAt(line, static_cast<int>(end) + 1,
                      shown + " is not a digit, blank, tab or comma",
                      shown + "は使えない文字です(数字、空白、タブ、カンマのみ)");
    }
    // Leading zeros count as digits too. Nine digits reach 999999999 at most, which a 32-bit int
    // holds, so the sum below can't overflow.
    if (end - digits_from > kMaxDigits) {
      return RefuseAt(line, column, "the number is too long", "数値が長すぎます");
    }
    int value = 0;
    for (std::size_t k = digits_from; k < end; ++k) value = value * 10 + (text[k] - '0');
    // Tested before the entry is added, so the 65th is the one reported.
    if (row.size() == static_cast<std::size_t>(kMatrixEdge)) {
      return RefuseAt(line, column, "more than 64 entries in the row",
                      "1行の要素が64を超えています");
    }
    row.push_back({negative ? -value : value, line, column});
    i = end;
  }
  return Status::Ok();
}

// `cells` must be the number of entries in `rows`: only then do values in range without a repeat
// mean that no rank is missing.
bool IsPermutation(const std::vector<std::vector<Entry>>& rows, int cells) {
  std::vector<bool> seen(static_cast<std::size_t>(cells), false);
  for (const auto& row : rows) {
    for (const Entry& e : row) {
      if (e.value < 0 || e.value >= cells || seen[static_cast<std::size_t>(e.value)]) return false;
      seen[static_cast<std::size_t>(e.value)] = true;
    }
  }
  return true;
}

}  // namespace

Status ParseMatrixText(std::string_view text, TextMatrix& matrix) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  std::vector<std::vector<Entry>> rows;
  int line = 0;
  while (!text.empty()) {
    // Blank lines count here although they add no row, so reported line numbers match the file.
    ++line;
    const std::size_t end = text.find('\n');
    std::string_view content = text.substr(0, end);
    // The last line may lack its line feed; it then takes all that remains, which ends the loop.
    text.remove_prefix(end == text.npos ? text.size() : end + 1);
    if (content.ends_with('\r')) content.remove_suffix(1);
    std::vector<Entry> row;
    if (Status s = ReadLine(content, line, row); !s.ok()) return s;
    if (row.empty()) continue;
    // The first row that isn't blank sets the width for the others. A mismatch is reported at the
    // row's last entry.
    if (!rows.empty() && row.size() != rows.front().size()) {
      const std::string has = std::to_string(row.size());
      const std::string first = std::to_string(rows.front().size());
      return RefuseAt(line, row.back().column,
                      "the row has " + has + " entries, the first row " + first,
                      "この行の要素数は" + has + "、最初の行は" + first + "です");
    }
    if (rows.size() == static_cast<std::size_t>(kMatrixEdge)) {
      return RefuseAt(line, row.front().column, "more than 64 rows", "行数が64を超えています");
    }
    rows.push_back(std::move(row));
  }
  if (rows.empty()) {
    return Status::Refused("the file holds no numbers", "ファイルに数値がありません");
  }

  TextMatrix read;
  read.width = static_cast<int>(rows.front().size());
  read.height = static_cast<int>(rows.size());
  const int cells = read.width * read.height;
  // Decided before the range check, because ranks may exceed 255: a 20x20 matrix runs up to 399. A
  // small permutation counts as ranks as well, so the text "0 1" gives the thresholds 85 and 170,
  // not 0 and 1.
  read.ranks = IsPermutation(rows, cells);
  for (int y = 0; y < read.height; ++y) {
    for (int x = 0; x < read.width; ++x) {
      const Entry& e = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
      if (!read.ranks && (e.value < 0 || e.value > kThresholdScale)) {
        const std::string value = std::to_string(e.value);
        const std::string last = std::to_string(cells - 1);
        return RefuseAt(
            e.line, e.column,
            value + " is not a threshold 0..255, and the values are not the ranks 0.." + last +
                " each once",
            value + "はしきい値(0～255)ではなく、値も0～" + last + "の順位ではありません");
      }
      read.values[CellIndex(x, y)] = e.value;
    }
  }
  if (read.ranks) {
    NormalizeMatrix(read.values, read.thresholds, read.width, read.height, kThresholdScale);
  } else {
    read.thresholds = read.values;
  }
  // Assigned only once everything has passed, so a refused text leaves the caller's matrix as it
  // was.
  matrix = read;
  return Status::Ok();
}

}  // namespace tramelle
