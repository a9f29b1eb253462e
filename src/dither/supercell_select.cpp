#include "dither/supercell_select.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "dither/internal/random_jump.h"
#include "dither/internal/row_decider.h"
#include "dither/internal/scaled_draws.h"

namespace tramelle {
namespace {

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
  std::array<int, N * N> cells{};
  for (int i = 0; i < N; ++i) {
    for (int j = 0; j < N; ++j) {
      cells[static_cast<std::size_t>(i * N + j)] =
          columns[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
    }
  }
  for (std::size_t r = 0; r < cells.size(); ++r) {
    if (std::count(cells.begin(), cells.end(), static_cast<int>(r)) != 1) return false;
  }
  return true;
}

static_assert(std::all_of(kColumns2.begin(), kColumns2.end(), IsPermutation<2>));
static_assert(IsPermutation<3>(kColumns3[0]) && !IsPermutation<3>(kColumns3[1]) &&
              IsPermutation<3>(kColumns3[2]) && IsPermutation<3>(kColumns3[3]) &&
              IsPermutation<3>(kColumns3[4]) && IsPermutation<3>(kColumns3[5]));

// The candidate of a draw is the draw scaled by the number of candidates.
constexpr bool ScaledDrawsAreTheCandidates() {
  for (int count = 1; count <= kMaxSupercellCandidates; ++count) {
    for (int r = 0; r <= RandomSource::kMax; ++r) {
      if (detail::ScaleDraw(r, {count, 0}) != detail::CandidateOfDraw(r, count)) return false;
    }
  }
  return true;
}
static_assert(ScaledDrawsAreTheCandidates());

// The cut words of every candidate row by row: word (i, j) of candidate k at
// position k * size + i of row table j. A row of tiles lays out, once, the
// position each of its pixels reads; every pixel row of it then reads its own
// row table.
class CandidateCuts {
 public:
  CandidateCuts(const detail::RowDecider& decider, std::span<const Matrix64> candidates, int size)
      : size_(static_cast<std::size_t>(size)),
        row_words_(candidates.size() * size_),
        words_(row_words_ * size_),
        tile_positions_(row_words_) {
    for (std::size_t k = 0; k < candidates.size(); ++k) {
      for (int i = 0; i < size; ++i) {
        const std::size_t position = k * size_ + static_cast<std::size_t>(i);
        tile_positions_[position] = static_cast<std::uint16_t>(position);
        for (int j = 0; j < size; ++j) {
          const int t = candidates[k][CellIndex(i, j)];
          assert(t >= 0 && t <= 255);
          words_[static_cast<std::size_t>(j) * row_words_ + position] = decider.CutWord(t);
        }
      }
    }
  }

  std::span<const std::uint32_t> Row(int j) const {
    return std::span(words_).subspan(static_cast<std::size_t>(j) * row_words_, row_words_);
  }

  // The positions of a row of tiles, `size` per tile: k * size + i for
  // pixel i of a tile that chose candidate k.
  void LayOut(std::span<const std::uint8_t> chosen, std::span<std::uint16_t> positions) const {
    assert(positions.size() == chosen.size() * size_);
    // Copies of a size known to the compiler become a move or two each.
    const auto copy_tiles = [&](auto tile_size) {
      std::uint16_t* tile = positions.data();
      for (const std::uint8_t k : chosen) {
        std::memcpy(tile, tile_positions_.data() + k * tile_size,
                    tile_size * sizeof(std::uint16_t));
        tile += tile_size;
      }
    };
    switch (size_) {
      case 1:
        return copy_tiles(std::integral_constant<std::size_t, 1>{});
      case 2:
        return copy_tiles(std::integral_constant<std::size_t, 2>{});
      case 3:
        return copy_tiles(std::integral_constant<std::size_t, 3>{});
      case 4:
        return copy_tiles(std::integral_constant<std::size_t, 4>{});
      default:
        return copy_tiles(size_);
    }
  }

 private:
  std::size_t size_;
  std::size_t row_words_;
  std::vector<std::uint32_t> words_;
  // The positions of a tile that chose candidate k, from k * size on.
  std::vector<std::uint16_t> tile_positions_;
};

// Each band lays out the row of tiles of its first row anew, from the state
// before that row's first draw, and every row of tiles it enters after that.
class SupercellRows final : public RowBandRenderer {
 public:
  SupercellRows(int width, std::uint32_t seeded, const ChannelCounts& counts, Light light,
                double strength, std::span<const Matrix64> candidates, int size)
      : seeded_(seeded),
        size_(size),
        count_(static_cast<int>(candidates.size())),
        tiles_across_((width + size - 1) / size),
        decider_(counts, light, strength),
        cuts_(decider_, candidates, size) {}

  bool AnyOrder() const override { return true; }

  void RenderBand(int first_row, int rows, std::span<const ColourWord> in,
                  std::span<ColourWord> out) override {
    const std::size_t width = in.size() / static_cast<std::size_t>(rows);
    const auto tiles_across = static_cast<std::size_t>(tiles_across_);
    std::vector<std::uint8_t> chosen(tiles_across);
    std::vector<std::uint16_t> positions(tiles_across * static_cast<std::size_t>(size_));
    int laid_out = -1;  // the row of tiles `positions` holds
    for (int k = 0; k < rows; ++k) {
      const int y = first_row + k;
      const int tile_row = y / size_;
      if (tile_row != laid_out) {
        const std::uint32_t state =
            detail::RandomSteps(static_cast<std::uint64_t>(tile_row) * tiles_across)(seeded_);
        detail::ScaledDraws(state, {count_, 0}, chosen, decider_.instruction_set());
        cuts_.LayOut(chosen, positions);
        laid_out = tile_row;
      }
      const std::size_t at = static_cast<std::size_t>(k) * width;
      decider_.DecideByCutIndex(in.subspan(at, width), positions, cuts_.Row(y % size_),
                                out.subspan(at, width));
    }
  }

 private:
  std::uint32_t seeded_;  // the state after seeding, before the first draw
  int size_;
  int count_;
  int tiles_across_;
  detail::RowDecider decider_;
  CandidateCuts cuts_;
};

}  // namespace

constexpr std::array<Matrix64, 6> kSupercellMatrices3 = ToMatrixForm<3>(kColumns3);
constexpr std::array<Matrix64, 4> kSupercellMatrices2 = ToMatrixForm<2>(kColumns2);

int SupercellSelectCandidateAt(int count, int size, int width, int x, int y) {
  const std::uint64_t tiles_across = static_cast<std::uint64_t>((width + size - 1) / size);
  const std::uint64_t tile =
      static_cast<std::uint64_t>(y / size) * tiles_across + static_cast<std::uint64_t>(x / size);
  const std::uint32_t state = detail::RandomSteps(tile + 1)(kSeed);
  return detail::CandidateOfDraw(detail::DrawOfState(state), count);
}

std::unique_ptr<RowBandRenderer> MakeSupercellSelectBands(int width, int height,
                                                          const ChannelCounts& counts,
                                                          const SupercellSelectParams& params) {
  const std::span<const Matrix64> candidates = params.candidates;
  const int size = params.size;
  RandomSource& random = params.random;
  assert(IsValidMatrixExtent(size));
  assert(!candidates.empty() &&
         candidates.size() <= static_cast<std::size_t>(kMaxSupercellCandidates));
  random.Seed(kSeed);
  const std::uint32_t seeded = random.state();
  const auto tiles_across = static_cast<std::uint64_t>((width + size - 1) / size);
  const auto tiles_down = static_cast<std::uint64_t>((height + size - 1) / size);
  random.Seed(detail::RandomSteps(tiles_across * tiles_down)(seeded));
  return std::make_unique<SupercellRows>(width, seeded, counts, params.light, params.strength,
                                         candidates, size);
}

void RenderSupercellSelect(const Surface& source, Surface& canvas, const ChannelCounts& counts,
                           const SupercellSelectParams& params) {
  assert(source.SameSize(canvas));
  const std::unique_ptr<RowBandRenderer> tiles =
      MakeSupercellSelectBands(source.width(), source.height(), counts, params);
  detail::RenderSurfaceInBands(
      *tiles, source, canvas,
      detail::BandCount(source.pixel_count(), source.height(), params.threads));
}

}  // namespace tramelle
