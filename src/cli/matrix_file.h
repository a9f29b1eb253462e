// The threshold matrix in use, written for other tools: as CSV or JSON
// numbers, as a 16-bit PGM picture of its ranks, or as an ImageMagick
// threshold map (thresholds.xml) that its -ordered-dither can load.
//
// Rows run along the picture's y axis and columns along x, so row y, column
// x is the cell that dithers the pixels (x mod width, y mod height). A
// cell's rank is the number of cells of a lower threshold: the order in
// which the cells light as the input grows brighter.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/status.h"
#include "matrix/matrix_store.h"

namespace tramelle {

enum class MatrixFileFormat { kCsv, kPgm, kJson, kXml };

// The name of the threshold map in an exported .xml file.
inline constexpr std::string_view kThresholdMapName = "tramelle";

// By the suffix (case ignored): .csv, .pgm, .json, .xml.
std::optional<MatrixFileFormat> MatrixFileFormatOfName(std::string_view path);

// The file's whole content for the width x height corner of `thresholds`
// (both extents 1..64).
std::string MatrixFileText(const Matrix64& thresholds, int width, int height,
                           MatrixFileFormat format);

// Writes the file as its name's suffix asks, whole or not at all. A refusal
// says `cannot save "PATH": REASON`.
[[nodiscard]] Status SaveMatrixFile(const Matrix64& thresholds, int width, int height,
                                    const std::string& path);

}  // namespace tramelle
