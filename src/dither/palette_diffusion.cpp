#include "dither/palette_diffusion.h"

#include <array>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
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

// The entry whose shown lin16 is nearest to `wanted` (squared Euclidean
// distance), the lowest index on a tie.
int NearestInLinearLight(const std::vector<Channels>& shown16, const Channels& wanted) {
  int best = 0;
  std::int64_t best_distance = INT64_MAX;
  for (std::size_t k = 0; k < shown16.size(); ++k) {
    std::int64_t distance = 0;
    for (std::size_t ch = 0; ch < 3; ++ch) {
      const std::int64_t d = wanted[ch] - shown16[k][ch];
      distance += d * d;
    }
    if (distance < best_distance) {
      best_distance = distance;
      best = static_cast<int>(k);
    }
  }
  return best;
}

template <typename Kernel>
void Diffuse(const Surface& source, Surface& canvas, const Palette& palette, bool serpentine,
             bool oklab) {
  constexpr std::int32_t kDivisor = Kernel::kDivisor;
  constexpr int kReach = detail::kReach;
  static const std::array<std::int32_t, 256> lin16 = MakeLin16();
  const PaletteSpace space(palette);
  std::vector<Channels> shown16;
  for (int k = 0; k < space.size(); ++k) shown16.push_back(Lin16Of(lin16, space.shown(k)));
  Channels low{kScale, kScale, kScale};
  Channels high{0, 0, 0};
  for (const Channels& c : shown16) {
    for (std::size_t ch = 0; ch < 3; ++ch) {
      low[ch] = std::min(low[ch], c[ch]);
      high[ch] = std::max(high[ch], c[ch]);
    }
  }
  for (std::size_t ch = 0; ch < 3; ++ch) {
    const std::int32_t span = high[ch] - low[ch];
    low[ch] -= span;
    high[ch] += span;
  }
  const int width = source.width();
  const int height = source.height();
  const auto padded = static_cast<std::size_t>(width + 2 * kReach);
  // The sums passed on to this row and the next kReach, by column + kReach.
  std::array<std::vector<Channels>, kReach + 1> sums;
  for (auto& row : sums) row.assign(padded, Channels{});
  for (int y = 0; y < height; ++y) {
    const bool backwards = serpentine && (y % 2 == 1);
    const int step = backwards ? -1 : 1;
    const auto in = source.Row(y);
    const auto out = canvas.Row(y);
    std::vector<Channels>& here = sums[0];
    for (int i = 0; i < width; ++i) {
      const int x = backwards ? width - 1 - i : i;
      const std::size_t at = static_cast<std::size_t>(x + kReach);
      const Channels value = Lin16Of(lin16, in[static_cast<std::size_t>(x)]);
      Channels wanted{};
      for (std::size_t ch = 0; ch < 3; ++ch) {
        const std::int32_t a = here[at][ch];
        const std::int32_t whole = FloorDiv(a + kDivisor / 2, kDivisor);
        // What the rounding leaves stays in the row, on the next pixel.
        here[static_cast<std::size_t>(static_cast<int>(at) + step)][ch] += a - whole * kDivisor;
        wanted[ch] = std::clamp(value[ch] + whole, low[ch], high[ch]);
      }
      const int k = oklab ? space.Nearest(OklabOf({static_cast<float>(wanted[0]) * kInverseScale,
                                                   static_cast<float>(wanted[1]) * kInverseScale,
                                                   static_cast<float>(wanted[2]) * kInverseScale}))
                          : NearestInLinearLight(shown16, wanted);
      out[static_cast<std::size_t>(x)] = space.written(k);
      const Channels& level = shown16[static_cast<std::size_t>(k)];
      for (const detail::Tap& tap : Kernel::kTaps) {
        const int to = x + step * tap.dx;
        if (to < 0 || to >= width) continue;
        Channels& sum =
            sums[static_cast<std::size_t>(tap.dy)][static_cast<std::size_t>(to + kReach)];
        for (std::size_t ch = 0; ch < 3; ++ch) sum[ch] += (wanted[ch] - level[ch]) * tap.weight;
      }
    }
    // The row is done: the next row's sums come up, and a fresh row joins
    // the far end.
    std::vector<Channels> done = std::move(sums[0]);
    for (int r = 0; r < kReach; ++r)
      sums[static_cast<std::size_t>(r)] = std::move(sums[static_cast<std::size_t>(r + 1)]);
    done.assign(padded, Channels{});
    sums[kReach] = std::move(done);
  }
}

}  // namespace

void RenderPaletteDiffusion(const Surface& source, Surface& canvas, const Palette& palette,
                            const PaletteDiffusionParams& params) {
  assert(source.SameSize(canvas));
  namespace k = detail::kernels;
  const bool oklab = params.nearest == PaletteNearest::kOklab;
  switch (params.kernel) {
    case DiffusionKernel::kFloydSteinberg:
      return Diffuse<k::FloydSteinberg>(source, canvas, palette, params.serpentine, oklab);
    case DiffusionKernel::kJarvisJudiceNinke:
      return Diffuse<k::JarvisJudiceNinke>(source, canvas, palette, params.serpentine, oklab);
    case DiffusionKernel::kStucki:
      return Diffuse<k::Stucki>(source, canvas, palette, params.serpentine, oklab);
    case DiffusionKernel::kAtkinson:
      return Diffuse<k::Atkinson>(source, canvas, palette, params.serpentine, oklab);
    case DiffusionKernel::kBurkes:
      return Diffuse<k::Burkes>(source, canvas, palette, params.serpentine, oklab);
    case DiffusionKernel::kSierra:
      return Diffuse<k::Sierra>(source, canvas, palette, params.serpentine, oklab);
    case DiffusionKernel::kSierraLite:
      return Diffuse<k::SierraLite>(source, canvas, palette, params.serpentine, oklab);
  }
}

}  // namespace tramelle
