/*
 * Reads a matrix text file into CustomMatrix, and in a separate step copies that matrix into the
 * store for TiledBands to render with. Loading does not touch the store, and rendering refuses
 * while the loaded width is 0.
 */
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/commands.h"
#include "app/level_boxes.h"
#include "base/messages.h"
#include "matrix/matrix_text_file.h"

namespace tramelle {
namespace {

// A 64 x 64 matrix of the views' text is 32896 bytes; anything this large
// is not a matrix file.
constexpr std::streamsize kMaxMatrixFileBytes = std::streamsize{1} << 20;

Status RefuseFile(const std::string& path, const std::string& english,
                  const std::string& japanese) {
  return Status::Refused("matrix file " + Quoted(path) + ": " + english,
                         "行列ファイル" + Quoted(path) + ": " + japanese);
}

}  // namespace

Status LoadCustomMatrix(Program& program, const std::string& path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    return RefuseFile(path, "a folder, not a file", "フォルダーです");
  }
  // Cleared so that a non-zero value after the open comes from this attempt; the stream itself
  // reports only that it failed.
  errno = 0;
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    const std::string reason = errno != 0 ? SystemReason(errno) : "cannot open it";
    return RefuseFile(path, reason, "開けません(" + reason + ")");
  }
  // One byte more than the limit is asked for: a file of exactly 1048576 bytes passes, while a
  // longer one gives a count of 1048577 and is refused without reading the rest.
  std::string text(static_cast<std::size_t>(kMaxMatrixFileBytes) + 1, '\0');
  file.read(text.data(), kMaxMatrixFileBytes + 1);
  // Reaching the end early sets eofbit and failbit but not badbit, so a short file goes on to the
  // parser.
  if (file.bad()) return RefuseFile(path, "cannot read it", "読み込めません");
  if (file.gcount() > kMaxMatrixFileBytes) {
    return RefuseFile(path, "larger than 1 MiB, which no matrix of up to 64x64 needs",
                      "1 MiBを超えています");
  }
  text.resize(static_cast<std::size_t>(file.gcount()));
  TextMatrix matrix;
  if (Status s = ParseMatrixText(text, matrix); !s.ok()) {
    return RefuseFile(path, s.english(), s.japanese());
  }
  program.CustomMatrix = matrix;
  return Status::Ok();
}

RendererOr CustomMatrixBands(Program& program, PictureExtent) {
  if (Status s = CheckLevelBoxes(program.controls); !s.ok()) return s;
  const TextMatrix& matrix = program.CustomMatrix;
  if (matrix.width == 0) {
    return Status::Refused(
        "no matrix loaded: load one first (--matrix FILE, or Methods > Load matrix)",
        "行列が読み込まれていません。先に行列ファイルを読み込んでください。");
  }
  program.MatrixWidth = matrix.width;
  program.MatrixHeight = matrix.height;
  // Only the corner, as every matrix of the store is written.
  for (int x = 0; x < matrix.width; ++x) {
    for (int y = 0; y < matrix.height; ++y) {
      program.IndexMatrix[CellIndex(x, y)] = matrix.values[CellIndex(x, y)];
      // The thresholds come ready from the parsed matrix, so NormalizeMatrix is not called here.
      program.ThresholdMatrix[CellIndex(x, y)] = matrix.thresholds[CellIndex(x, y)];
    }
  }
  return TiledBands(program);
}

}  // namespace tramelle
