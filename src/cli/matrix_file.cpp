/*
 * Turns a threshold matrix into the text of a CSV, PGM, JSON or XML file and saves it under a name
 * whose suffix picks the format. The used width by height corner is first flattened row by row,
 * and the formatters work on that flat list. CSV carries the thresholds as they are, PGM and XML
 * carry only their ranks, and JSON carries both. The whole text is built in memory before the file
 * is written, and failures come back as a status naming the path.
 */
#include "cli/matrix_file.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/messages.h"
#include "picture/file_bytes.h"
#include "picture/safe_file.h"

namespace tramelle {
namespace {

// Cell values row by row: row y, column x at y * width + x.
std::vector<int> RowsOf(const Matrix64& matrix, int width, int height) {
  std::vector<int> cells;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) cells.push_back(matrix[CellIndex(x, y)]);
  }
  return cells;
}

// A cell's rank is the number of cells with a strictly smaller threshold, so equal thresholds
// share the lowest rank and leave a gap after it: 10, 40, 10, 20 gives 0, 3, 0, 2. The result
// keeps the order of the input cells.
std::vector<int> RanksOf(const std::vector<int>& thresholds) {
  std::vector<int> sorted = thresholds;
  std::sort(sorted.begin(), sorted.end());
  std::vector<int> ranks;
  for (const int t : thresholds) {
    ranks.push_back(
        static_cast<int>(std::lower_bound(sorted.begin(), sorted.end(), t) - sorted.begin()));
  }
  return ranks;
}

// Rows of numbers: `before` opens each row, `between` parts the numbers and
// `after` closes each row but the last, `last` the last one.
std::string Rows(const std::vector<int>& cells, int width, std::string_view before,
                 std::string_view between, std::string_view after, std::string_view last) {
  std::string text;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const bool opens = i % static_cast<std::size_t>(width) == 0;
    if (opens)
      text += before;
    else
      text += between;
    text += std::to_string(cells[i]);
    // The last row is told by the cell count, so JSON gets no comma after its final row. Cells 1 2
    // 3 4 at width 2 come out for CSV as "1,2", newline, "3,4", newline.
    if ((i + 1) % static_cast<std::size_t>(width) == 0)
      text += i + 1 == cells.size() ? last : after;
  }
  return text;
}

std::string Pgm(const std::vector<int>& ranks, int width, int height) {
  std::string text = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n65535\n";
  // The highest possible rank, which maps to full white; at least 1, so that a single cell does
  // not divide by zero.
  const int top = std::max(1, width * height - 1);
  for (const int rank : ranks) {
    // Rounds down: in a 4x2 matrix top is 7, so rank 1 becomes 9362. The product is taken in 64
    // bits because large ranks times 65535 would overflow an int.
    const int value = static_cast<int>(static_cast<std::int64_t>(rank) * 65535 / top);
    // PGM stores 16-bit samples high byte first: 9362 is written as 0x24, 0x92.
    text += static_cast<char>(value >> 8);
    text += static_cast<char>(value & 0xFF);
  }
  return text;
}

std::string Json(const std::vector<int>& thresholds, const std::vector<int>& ranks, int width,
                 int height) {
  return "{\n  \"width\": " + std::to_string(width) + ",\n  \"height\": " + std::to_string(height) +
         ",\n  \"thresholds\": [\n" + Rows(thresholds, width, "    [", ", ", "],\n", "]\n") +
         "  ],\n  \"ranks\": [\n" + Rows(ranks, width, "    [", ", ", "],\n", "]\n") + "  ]\n}\n";
}

// A cell lights at level/divisor of the input: rank + 1 of width * height + 1,
// the fraction at which the matrix's own normalisation puts it.
std::string ThresholdMap(const std::vector<int>& ranks, int width, int height) {
  std::vector<int> levels = ranks;
  // Ranks start at 0 and levels at 1: a 2x2 matrix without ties has levels 1 to 4 over a divisor
  // of 5, so no cell sits at 0 or at the full input.
  for (int& level : levels) ++level;
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  return "<?xml version=\"1.0\"?>\n<thresholds>\n  <threshold map=\"" +
         std::string(kThresholdMapName) + "\">\n    <description>Tramelle threshold matrix " +
         size + "</description>\n    <levels width=\"" + std::to_string(width) + "\" height=\"" +
         std::to_string(height) + "\" divisor=\"" + std::to_string(width * height + 1) + "\">\n" +
         Rows(levels, width, "      ", " ", "\n", "\n") +
         "    </levels>\n  </threshold>\n</thresholds>\n";
}

std::string SuffixOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a folder, so "a.b/c" has no suffix.
  if (dot == path.npos || (slash != path.npos && dot < slash)) return {};
  return Lowercased(path.substr(dot));
}

}  // namespace

std::optional<MatrixFileFormat> MatrixFileFormatOfName(std::string_view path) {
  const std::string suffix = SuffixOf(path);
  if (suffix == ".csv") return MatrixFileFormat::kCsv;
  if (suffix == ".pgm") return MatrixFileFormat::kPgm;
  if (suffix == ".json") return MatrixFileFormat::kJson;
  if (suffix == ".xml") return MatrixFileFormat::kXml;
  return std::nullopt;
}

std::string MatrixFileText(const Matrix64& thresholds, int width, int height,
                           MatrixFileFormat format) {
  const std::vector<int> cells = RowsOf(thresholds, width, height);
  switch (format) {
    case MatrixFileFormat::kCsv:
      return Rows(cells, width, "", ",", "\n", "\n");
    case MatrixFileFormat::kPgm:
      return Pgm(RanksOf(cells), width, height);
    case MatrixFileFormat::kJson:
      return Json(cells, RanksOf(cells), width, height);
    case MatrixFileFormat::kXml:
      return ThresholdMap(RanksOf(cells), width, height);
  }
  return {};
}

Status SaveMatrixFile(const Matrix64& thresholds, int width, int height, const std::string& path) {
  const std::optional<MatrixFileFormat> format = MatrixFileFormatOfName(path);
  Status status = Status::Ok();
  // Checked before any writing, so an unknown suffix never reaches the file system.
  if (!format) {
    status =
        Status::Error("unknown matrix file type (the name must end in .csv, .pgm, .json or .xml)");
  } else {
    const std::string text = MatrixFileText(thresholds, width, height, *format);
    status = WriteFileSafely(path, [&](ByteSink& sink) {
      return sink.Write(text) ? Status::Ok() : Status::Error(sink.error());
    });
  }
  if (status.ok()) return status;
  return Status::Error("cannot save " + Quoted(path) + ": " + status.english());
}

}  // namespace tramelle
