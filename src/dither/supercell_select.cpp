#include "dither/supercell_select.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <vector>

namespace tramelle {
namespace {

constexpr int kThresholdScale = 255;
constexpr std::uint32_t kSeed = 7;

// Ranks by tile column: Columns<N>[i][j] is element (i, j), i along x and j
// from the top of the tile down, so each inner list is one column as it
// stands on screen.
template <int N>
using Columns = std::array<std::array<int, N>, N>;

// Candidate 1 holds rank 3 twice, at (0, 2) and (2, 1), and no rank 2: it
// is used as it stands, so a tile that draws it has the threshold 102 twice
// and no 76.
constexpr std::array<Columns<3>, 6> kColumns3 = {{
    {{{1, 4, 7}, {6, 0, 2}, {3, 8, 5}}},
    {{{4, 6, 3}, {8, 1, 5}, {0, 3, 7}}},
    {{{5, 0, 3}, {2, 8, 6}, {7, 4, 1}}},
    {{{8, 2, 5}, {6, 4, 0}, {1, 7, 3}}},
    {{{2, 5, 8}, {0, 7, 3}, {4, 1, 6}}},
    {{{7, 4, 1}, {3, 6, 8}, {2, 0, 5}}},
}};

constexpr std::array<Columns<2>, 4> kColumns2 = {{
    {{{0, 3}, {2, 1}}},
    {{{2, 1}, {0, 3}}},
    {{{3, 0}, {1, 2}}},
    {{{1, 2}, {3, 0}}},
}};

template <int N, std::size_t K>
constexpr std::array<Matrix64, K> ToMatrixForm(const std::array<Columns<N>, K>& sets) {
  std::array<Matrix64, K> matrices{};
  for (std::size_t k = 0; k < K; ++k) {
    for (int i = 0; i < N; ++i) {
      for (int j = 0; j < N; ++j) {
        matrices[k][CellIndex(i, j)] =
            sets[k][static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
      }
    }
  }
  return matrices;
}

template <int N>
constexpr bool IsPermutation(const Columns<N>& columns) {
  std::array<int, N * N> sorted{};
  for (int i = 0; i < N; ++i) {
    for (int j = 0; j < N; ++j) {
      sorted[static_cast<std::size_t>(i * N + j)] =
          columns[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
    }
  }
  std::ranges::sort(sorted);
  for (std::size_t r = 0; r < sorted.size(); ++r) {
    if (sorted[r] != static_cast<int>(r)) return false;
  }
  return true;
}

static_assert(std::ranges::all_of(kColumns2, IsPermutation<2>));
static_assert(IsPermutation<3>(kColumns3[0]) && !IsPermutation<3>(kColumns3[1]) &&
              IsPermutation<3>(kColumns3[2]) && IsPermutation<3>(kColumns3[3]) &&
              IsPermutation<3>(kColumns3[4]) && IsPermutation<3>(kColumns3[5]));

}  // namespace

constexpr std::array<Matrix64, 6> kSupercellMatrices3 = ToMatrixForm<3>(kColumns3);
constexpr std::array<Matrix64, 4> kSupercellMatrices2 = ToMatrixForm<2>(kColumns2);

void RenderSupercellSelect(const Surface& source, Surface& canvas, const ColourTables& tables,
                           std::span<const Matrix64> candidates, int size, RandomSource& random) {
  assert(source.SameSize(canvas));
  assert(IsValidMatrixExtent(size));
  assert(!candidates.empty() &&
         candidates.size() <= static_cast<std::size_t>(kMaxSupercellCandidates));
  const int count = static_cast<int>(candidates.size());
  random.Seed(kSeed);
  for (int tile_y = 0; tile_y < source.height(); tile_y += size) {
    for (int tile_x = 0; tile_x < source.width(); tile_x += size) {
      const Matrix64& thresholds =
          candidates[static_cast<std::size_t>(detail::CandidateOfDraw(random.Next(), count))];
      const int width = std::min(size, source.width() - tile_x);
      const int height = std::min(size, source.height() - tile_y);
      for (int i = 0; i < width; ++i) {
        for (int j = 0; j < height; ++j) {
          const int x = tile_x + i;
          const int y = tile_y + j;
          const int t = thresholds[CellIndex(i, j)];
          const ColourWord c = source.Pixel(x, y);
          canvas.SetPixel(
              x, y,
              PackColour(tables.red.Decide(RedOf(c), t), tables.green.Decide(GreenOf(c), t),
                         tables.blue.Decide(BlueOf(c), t)));
        }
      }
    }
  }
}

Status DitherSupercellSelect(Program& program, std::span<const Matrix64> matrices, int size) {
  if (Status s = ReadLevelCounts(program.controls, program.LevelCounts); !s.ok()) return s;
  program.MatrixWidth = size;
  program.MatrixHeight = size;
  // The run's CandidateThresholds, on the heap: six matrices of the 64x64
  // form are 96 KiB.
  std::vector<Matrix64> candidate_thresholds(matrices.size());
  for (std::size_t k = 0; k < matrices.size(); ++k) {
    NormalizeMatrix(matrices[k], candidate_thresholds[k], program.MatrixWidth, program.MatrixHeight,
                    kThresholdScale);
  }
  const ChannelCounts& counts = program.LevelCounts;
  const ColourTables tables{ChannelTable(counts.red), ChannelTable(counts.green),
                            ChannelTable(counts.blue)};
  RenderSupercellSelect(program.SourceSurface, program.CanvasSurface, tables, candidate_thresholds,
                        size, program.Random);
  return Status::Ok();
}

Status RunSupercellSelect3(Program& program) {
  if (Status s = DitherSupercellSelect(program, kSupercellMatrices3, 3); !s.ok()) return s;
  program.controls.RequestRepaint();
  return Status::Ok();
}

Status RunSupercellSelect2(Program& program) {
  if (Status s = DitherSupercellSelect(program, kSupercellMatrices2, 2); !s.ok()) return s;
  program.controls.RequestRepaint();
  return Status::Ok();
}

}  // namespace tramelle
