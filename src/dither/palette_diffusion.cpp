#include "dither/palette_diffusion.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "dither/internal/diffusion_kernels.h"
#include "dither/palette_space.h"
#include "matrix/oklab.h"

namespace tramelle {
namespace {

constexpr int kScale = 65535;
constexpr float kInverseScale = 1.0f / kScale;

using Channels = std::array<std::int32_t, 3>;

std::array<std::int32_t, 256> MakeLin16() {
  std::array<std::int32_t, 256> table{};
  for (int v = 0; v < 256; ++v) {
    table[static_cast<std::size_t>(v)] =
        static_cast<std::int32_t>(std::lround(kScale * LinearOf(v)));
  }
  return table;
}

Channels Lin16Of(const std::array<std::int32_t, 256>& lin16, ColourWord c) {
  return {lin16[static_cast<std::size_t>(RedOf(c))], lin16[static_cast<std::size_t>(GreenOf(c))],
          lin16[static_cast<std::size_t>(BlueOf(c))]};
}

constexpr std::int32_t FloorDiv(std::int32_t a, std::int32_t d) {
  return a >= 0 ? a / d : -((-a + d - 1) / d);
}

// The entry whose shown lin16 is nearest to a wanted colour in the box
// low..high (squared Euclidean distance), the lowest index on a tie, found
// among the few entries that can be nearest anywhere in the wanted colour's
// cell of a kGrid^3 grid over the box: those whose distance to the cell is
// no more than the smallest distance any entry has to the cell's farthest
// point. Every entry that is nearest, or ties for it, at some point of the
// cell is among them, so the choice is the full search's.
class NearestInLinearLight {
 public:
  static constexpr int kGrid = 32;

  // The grid divides `low`..`high`, where every wanted colour lies.
  NearestInLinearLight(const std::vector<Channels>& shown16, const Channels& low,
                       const Channels& high)
      : shown16_(shown16), low_(low) {
    for (std::size_t ch = 0; ch < 3; ++ch) {
      width_[ch] = static_cast<std::int64_t>(high[ch]) - low[ch] + 1;
      scale_[ch] =
          (static_cast<std::uint64_t>(kGrid) << 32) / static_cast<std::uint64_t>(width_[ch]);
    }
    first_.reserve(static_cast<std::size_t>(kGrid * kGrid * kGrid) + 1);
    std::vector<double> near(shown16.size());
    for (int cell = 0; cell < kGrid * kGrid * kGrid; ++cell) {
      const std::array<int, 3> at{cell % kGrid, cell / kGrid % kGrid, cell / (kGrid * kGrid)};
      double farthest_best = 1e300;
      for (std::size_t k = 0; k < shown16.size(); ++k) {
        double inside = 0;
        double outside = 0;
        for (std::size_t ch = 0; ch < 3; ++ch) {
          // The cell's values, widened by a level on each side.
          const double w = static_cast<double>(width_[ch]);
          const double from = low[ch] + at[ch] * w / kGrid - 1;
          const double to = low[ch] + (at[ch] + 1) * w / kGrid + 1;
          const double v = shown16[k][ch];
          const double gap = v < from ? from - v : v > to ? v - to : 0;
          const double far = std::max(std::abs(v - from), std::abs(v - to));
          inside += gap * gap;
          outside += far * far;
        }
        near[k] = inside;
        farthest_best = std::min(farthest_best, outside);
      }
      first_.push_back(static_cast<std::uint32_t>(candidates_.size()));
      for (std::size_t k = 0; k < shown16.size(); ++k) {
        if (near[k] <= farthest_best * (1 + 1e-9) + 1) {
          candidates_.push_back(static_cast<std::uint8_t>(k));
        }
      }
    }
    first_.push_back(static_cast<std::uint32_t>(candidates_.size()));
  }

  int operator()(const Channels& wanted) const {
    std::size_t cell = 0;
    for (std::size_t ch = 3; ch-- > 0;) {
      // floor((wanted - low) * kGrid / width), or one less just below a
      // cell's end, which the cells' widened bounds cover.
      const auto offset = static_cast<std::uint64_t>(wanted[ch] - low_[ch]);
      cell = cell * kGrid + static_cast<std::size_t>((offset * scale_[ch]) >> 32);
    }
    int best = 0;
    std::int64_t best_distance = INT64_MAX;
    for (std::uint32_t i = first_[cell]; i < first_[cell + 1]; ++i) {
      const Channels& entry = shown16_[candidates_[i]];
      std::int64_t distance = 0;
      for (std::size_t ch = 0; ch < 3; ++ch) {
        const std::int64_t d = wanted[ch] - entry[ch];
        distance += d * d;
      }
      if (distance < best_distance) {
        best_distance = distance;
        best = candidates_[i];
      }
    }
    return best;
  }

 private:
  const std::vector<Channels>& shown16_;
  Channels low_;
  std::array<std::int64_t, 3> width_{};
  std::array<std::uint64_t, 3> scale_{};  // kGrid * 2^32 / width, truncated
  std::vector<std::uint32_t> first_;      // cell c's candidates: first_[c]..first_[c + 1]
  std::vector<std::uint8_t> candidates_;  // ascending within each cell
};

// The diffusion a row at a time, in order from the top: only the sums passed
// on to the next kReach rows are held.
template <typename Kernel>
class PaletteDiffuser final : public RowBandRenderer {
 public:
  PaletteDiffuser(int width, const Palette& palette, bool serpentine, bool oklab)
      : space_(palette), width_(width), serpentine_(serpentine), oklab_(oklab) {
    for (int k = 0; k < space_.size(); ++k) shown16_.push_back(Lin16Of(Lin16(), space_.shown(k)));
    low_ = {kScale, kScale, kScale};
    high_ = {0, 0, 0};
    for (const Channels& c : shown16_) {
      for (std::size_t ch = 0; ch < 3; ++ch) {
        low_[ch] = std::min(low_[ch], c[ch]);
        high_[ch] = std::max(high_[ch], c[ch]);
      }
    }
    for (std::size_t ch = 0; ch < 3; ++ch) {
      const std::int32_t span = high_[ch] - low_[ch];
      low_[ch] -= span;
      high_[ch] += span;
    }
    nearest_linear_.emplace(shown16_, low_, high_);
    Rewind();
  }

  bool AnyOrder() const override { return false; }

  void RenderBand(int first_row, int rows, std::span<const ColourWord> in,
                  std::span<ColourWord> out) override {
    const auto width = static_cast<std::size_t>(width_);
    for (int r = 0; r < rows; ++r) {
      const std::size_t at = static_cast<std::size_t>(r) * width;
      DiffuseRow(first_row + r, in.subspan(at, width), out.subspan(at, width));
    }
  }

  void Rewind() override {
    const auto padded = static_cast<std::size_t>(width_ + 2 * kReach);
    for (auto& row : sums_) row.assign(padded, Channels{});
  }

 private:
  static constexpr std::int32_t kDivisor = Kernel::kDivisor;
  static constexpr int kReach = detail::kReach;

  static const std::array<std::int32_t, 256>& Lin16() {
    static const std::array<std::int32_t, 256> lin16 = MakeLin16();
    return lin16;
  }

  void DiffuseRow(int y, std::span<const ColourWord> in, std::span<ColourWord> out) {
    const std::array<std::int32_t, 256>& lin16 = Lin16();
    const int width = width_;
    const bool backwards = serpentine_ && (y % 2 == 1);
    const int step = backwards ? -1 : 1;
    std::array<Channels*, kReach + 1> rows{};
    for (int r = 0; r <= kReach; ++r)
      rows[static_cast<std::size_t>(r)] = sums_[static_cast<std::size_t>(r)].data();
    Channels* here = rows[0];
    for (int i = 0; i < width; ++i) {
      const int x = backwards ? width - 1 - i : i;
      const std::size_t at = static_cast<std::size_t>(x + kReach);
      const Channels value = Lin16Of(lin16, in[static_cast<std::size_t>(x)]);
      Channels wanted{};
      for (std::size_t ch = 0; ch < 3; ++ch) {
        const std::int32_t a = here[at][ch];
        const std::int32_t whole = FloorDiv(a + kDivisor / 2, kDivisor);
        // What the rounding leaves stays in the row, on the next pixel.
        here[static_cast<std::ptrdiff_t>(at) + step][ch] += a - whole * kDivisor;
        wanted[ch] = std::clamp(value[ch] + whole, low_[ch], high_[ch]);
      }
      const int k = oklab_
                        ? space_.Nearest(OklabOf({static_cast<float>(wanted[0]) * kInverseScale,
                                                  static_cast<float>(wanted[1]) * kInverseScale,
                                                  static_cast<float>(wanted[2]) * kInverseScale}))
                        : (*nearest_linear_)(wanted);
      out[static_cast<std::size_t>(x)] = space_.written(k);
      const Channels& level = shown16_[static_cast<std::size_t>(k)];
      const Channels error{wanted[0] - level[0], wanted[1] - level[1], wanted[2] - level[2]};
      // Shares beyond the picture's edges land in the rows' margins, which
      // no pixel reads.
      for (const detail::Tap& tap : Kernel::kTaps) {
        Channels& sum = rows[tap.dy][static_cast<std::ptrdiff_t>(at) + step * tap.dx];
        for (std::size_t ch = 0; ch < 3; ++ch) sum[ch] += error[ch] * tap.weight;
      }
    }
    // The row is done: the next row's sums come up, and a fresh row joins
    // the far end.
    const auto padded = static_cast<std::size_t>(width + 2 * kReach);
    std::vector<Channels> done = std::move(sums_[0]);
    for (int r = 0; r < kReach; ++r)
      sums_[static_cast<std::size_t>(r)] = std::move(sums_[static_cast<std::size_t>(r + 1)]);
    done.assign(padded, Channels{});
    sums_[kReach] = std::move(done);
  }

  PaletteSpace space_;
  int width_;
  bool serpentine_;
  bool oklab_;
  std::vector<Channels> shown16_;
  Channels low_{};
  Channels high_{};
  std::optional<NearestInLinearLight> nearest_linear_;
  // The sums passed on to this row and the next kReach, by column + kReach.
  std::array<std::vector<Channels>, kReach + 1> sums_;
};

}  // namespace

std::unique_ptr<RowBandRenderer> MakePaletteDiffusionBands(int width, const Palette& palette,
                                                           const PaletteDiffusionParams& params) {
  namespace k = detail::kernels;
  const bool oklab = params.nearest == PaletteNearest::kOklab;
  const bool serpentine = params.serpentine;
  switch (params.kernel) {
    case DiffusionKernel::kFloydSteinberg:
      return std::make_unique<PaletteDiffuser<k::FloydSteinberg>>(width, palette, serpentine,
                                                                  oklab);
    case DiffusionKernel::kJarvisJudiceNinke:
      return std::make_unique<PaletteDiffuser<k::JarvisJudiceNinke>>(width, palette, serpentine,
                                                                     oklab);
    case DiffusionKernel::kStucki:
      return std::make_unique<PaletteDiffuser<k::Stucki>>(width, palette, serpentine, oklab);
    case DiffusionKernel::kAtkinson:
      return std::make_unique<PaletteDiffuser<k::Atkinson>>(width, palette, serpentine, oklab);
    case DiffusionKernel::kBurkes:
      return std::make_unique<PaletteDiffuser<k::Burkes>>(width, palette, serpentine, oklab);
    case DiffusionKernel::kSierra:
      return std::make_unique<PaletteDiffuser<k::Sierra>>(width, palette, serpentine, oklab);
    case DiffusionKernel::kSierraLite:
      return std::make_unique<PaletteDiffuser<k::SierraLite>>(width, palette, serpentine, oklab);
  }
  return nullptr;
}

void RenderPaletteDiffusion(const Surface& source, Surface& canvas, const Palette& palette,
                            const PaletteDiffusionParams& params) {
  assert(source.SameSize(canvas));
  if (source.height() == 0 || source.width() == 0) return;
  const std::unique_ptr<RowBandRenderer> renderer =
      MakePaletteDiffusionBands(source.width(), palette, params);
  renderer->RenderBand(0, source.height(), source.Pixels(), canvas.Pixels());
}

}  // namespace tramelle
