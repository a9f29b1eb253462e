/*
 * Supplies the benchmarks with shared input and books their throughput. The photograph is loaded
 * once, and each enlargement is derived from it on first request; both live in function-local
 * statics and are handed out by reference, so callers must not outlast the program's statics.
 */
#include "bench_pictures.h"

#include <cassert>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "app/program.h"
#include "matrix/blue_noise.h"
#include "matrix/matrix_text_file.h"
#include "surface/picture.h"

namespace tramelle::bench {

const Surface& Photograph() {
  static const Surface picture = [] {
    Surface s;
    LoadPicture(s);
    return s;
  }();
  return picture;
}

const Surface& EnlargedPhotograph(int edge) {
  if (edge == Photograph().width()) return Photograph();
  static std::map<int, Surface> pictures;
  // Map nodes never move, so references returned earlier stay valid when another edge is added.
  auto [it, inserted] = pictures.try_emplace(edge);
  if (!inserted) return it->second;
  const Surface& small = Photograph();
  assert(edge % small.width() == 0);
  const int factor = edge / small.width();
  Surface& big = it->second = Surface(edge, edge);
  for (int y = 0; y < edge; ++y) {
    const auto in = small.Row(y / factor);
    auto out = big.Row(y);
    // Repeats each source pixel `factor` times: at edge 800 the factor is 2, and columns 0 and 1
    // both read column 0.
    for (std::size_t x = 0; x < out.size(); ++x) out[x] = in[x / static_cast<std::size_t>(factor)];
  }
  return big;
}

void LoadBenchCustomMatrix(Program& program) {
  const std::vector<int>& ranks = BlueNoiseRanks(64);
  std::string text;
  for (std::size_t i = 0; i < ranks.size(); ++i) {
    text += std::to_string(ranks[i]) + ((i + 1) % 64 == 0 ? "\n" : " ");
  }
  if (!ParseMatrixText(text, program.CustomMatrix).ok()) std::abort();
}

void CountPixels(benchmark::State& state, std::size_t pixels, double target_ratio) {
  const auto done =
      static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(pixels);
  state.SetItemsProcessed(done);
  state.SetBytesProcessed(done * 2 * static_cast<std::int64_t>(sizeof(ColourWord)));
  if (target_ratio > 0) state.counters["target_ratio"] = target_ratio;
}

}  // namespace tramelle::bench
