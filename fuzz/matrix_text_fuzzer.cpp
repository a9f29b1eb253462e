// Matrix text files: any bytes are taken or refused. What is taken is a
// matrix of 1..64 by 1..64 whose thresholds are 0..255 and, when the values
// were ranks, normalised from them; what is refused names a line and leaves
// the matrix alone.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "matrix/matrix_text_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tramelle;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TextMatrix matrix;
  matrix.width = -1;
  const Status status = ParseMatrixText(text, matrix);
  if (!status.ok()) {
    FUZZ_CHECK(matrix.width == -1);
    FUZZ_CHECK(!status.japanese().empty());
    const bool names_a_line = status.english().starts_with("line ");
    FUZZ_CHECK(names_a_line || status.english() == "the file holds no numbers");
    return 0;
  }
  FUZZ_CHECK(IsValidMatrixExtent(matrix.width) && IsValidMatrixExtent(matrix.height));
  Matrix64 normalised{};
  if (matrix.ranks) NormalizeMatrix(matrix.values, normalised, matrix.width, matrix.height, 255);
  for (int x = 0; x < matrix.width; ++x) {
    for (int y = 0; y < matrix.height; ++y) {
      const int t = matrix.thresholds[CellIndex(x, y)];
      FUZZ_CHECK(t >= 0 && t <= 255);
      FUZZ_CHECK(t == (matrix.ranks ? normalised : matrix.values)[CellIndex(x, y)]);
    }
  }
  return 0;
}
