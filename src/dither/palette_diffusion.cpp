#include "dither/palette_diffusion.h"

#include <algorithm>
#include <array>
#include <bit>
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
#include "dither/internal/diffusion_threads.h"
#include "dither/internal/linear_light_nearest.h"
#include "dither/internal/row_wavefront.h"
#include "dither/palette_space.h"
#include "matrix/oklab.h"

namespace tramelle {
namespace {

constexpr int kScale = 65535;
constexpr float kInverseScale = 1.0f / kScale;

using Channels = detail::Lin16Colour;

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

// The sums passed on to the rows being worked, a ring of `count` rows, each
// with kReach spare pixels on either side for the shares that fall off the
// picture. Row y lives in slot y mod count.
class SumRows {
 public:
  SumRows(int width, int count)
      : count_(count),
        stride_(static_cast<std::size_t>(width) + 2 * detail::kReach),
        sums_(stride_ * static_cast<std::size_t>(count)) {}

  // Row y + dy, pointing at the pixel x = 0.
  Channels* Row(int y, int dy) {
    return sums_.data() + static_cast<std::size_t>((y + dy) % count_) * stride_ + detail::kReach;
  }
  // Row y is done; its slot starts over as row y + count.
  void Finish(int y) {
    Channels* row = sums_.data() + static_cast<std::size_t>(y % count_) * stride_;
    std::fill(row, row + stride_, Channels{});
  }
  void Clear() { std::fill(sums_.begin(), sums_.end(), Channels{}); }

 private:
  int count_;
  std::size_t stride_;
  std::vector<Channels> sums_;
};

// Non-serpentine rows on several threads, as error_diffusion.cpp's: row y's
// pixel x needs the sums rows y - 1 and y - 2 pass on from their pixels up
// to x + kReach, and writes sums from x - kReach to x + kReach (and the
// rounding's rest at x + 1), so it may work x once row y - 1 has done its
// pixels up to x + 2 * kReach; then no two rows write one sum at once, nor a
// sum another row is reading. The sums are integers added in any order, so
// the result is that of one thread.
//
// A thread takes a band of kBandRows rows and works them chunk by chunk on a
// diagonal, each row a chunk behind the one above, and only the band's last
// row tells the band below how far it has come: threads meet once a band,
// not once a row, which matters most when they lose their cores to other
// work. A band that has caught up with the one above waits until it is well
// ahead, so that it does not wait again at every chunk.
constexpr int kRowLag = 2 * detail::kReach + 1;
constexpr int kChunkPixels = 32;
constexpr int kBandRows = 16;
constexpr int kCatchUpPixels = 8 * kChunkPixels;
static_assert(kChunkPixels + kRowLag - 1 <= 2 * kChunkPixels);
// Left to choose: one thread for a band below kThreadedPalettePixels, else
// up to kAutoPaletteThreads. A pixel's search costs several times a level
// decision, so threads pay on smaller bands than error diffusion's.
constexpr std::size_t kThreadedPalettePixels = detail::kThreadedPixels / 4;
constexpr int kAutoPaletteThreads = 8;
constexpr int kMaxPaletteThreads = 64;

// The diffusion a band of rows at a time, in order from the top: only the
// sums passed on to the next rows are held.
template <typename Kernel>
class PaletteDiffuser final : public RowBandRenderer {
 public:
  PaletteDiffuser(int width, const Palette& palette, bool serpentine, bool oklab, double strength,
                  int threads)
      : space_(palette),
        width_(width),
        serpentine_(serpentine),
        oklab_(oklab),
        strength_(strength),
        threads_(serpentine ? 1 : std::clamp(threads, kAutoThreads, kMaxPaletteThreads)),
        sums_(width, MaxThreads() * kBandRows + kReach) {
    for (int k = 0; k < space_.size(); ++k) {
      shown16_.push_back(Lin16Of(Lin16(), space_.shown(k)));
      written_.push_back(space_.written(k));
    }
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
  }

  bool AnyOrder() const override { return false; }

  void RenderBand(int first_row, int rows, std::span<const ColourWord> in,
                  std::span<ColourWord> out) override {
    const auto width = static_cast<std::size_t>(width_);
    const auto row_in = [&](int r) {
      return in.subspan(static_cast<std::size_t>(r) * width, width);
    };
    const auto row_out = [&](int r) {
      return out.subspan(static_cast<std::size_t>(r) * width, width);
    };
    const int wanted = ThreadsFor(rows);
    const bool chosen = threads_ == kAutoThreads;
    const ThreadGrant grant(detail::DiffusionThreadBudget(), chosen ? wanted - 1 : 0);
    const int threads = chosen ? 1 + grant.count() : wanted;
    if (threads == 1) {
      for (int r = 0; r < rows; ++r) {
        const int y = first_row + r;
        DiffuseSpan(y, row_in(r), row_out(r), 0, width_);
        sums_.Finish(y);
      }
      return;
    }
    // Bands of at most kBandRows, and at least two a thread, so that a
    // streamed band of rows keeps every thread busy to its end.
    const int band_rows = std::clamp((rows + 2 * threads - 1) / (2 * threads), 1, kBandRows);
    const int bands = (rows + band_rows - 1) / band_rows;
    const int chunks = (width_ + kChunkPixels - 1) / kChunkPixels;
    detail::RowWavefront wavefront(bands, width_);
    detail::RunWavefront(bands, std::min(threads, bands), [&](int band) {
      const int first = band * band_rows;
      const int count = std::min(band_rows, rows - first);
      // A band writes two rows past its end, into the slots of band
      // b - threads' last rows, which is done by the time band b is taken.
      if (band >= threads) wavefront.WaitFor(band - threads, width_);
      int above = band == 0 ? width_ : 0;  // how far the band above is known to have come
      for (int step = 0; step < chunks + count - 1; ++step) {
        for (int k = 0; k < count; ++k) {
          const int chunk = step - k;
          if (chunk < 0 || chunk >= chunks) continue;
          const int begin = chunk * kChunkPixels;
          const int end = std::min(begin + kChunkPixels, width_);
          if (k == 0) {
            const int needed = std::min(end - 1 + kRowLag, width_);
            if (above < needed) above = wavefront.WaitFor(band - 1, needed + kCatchUpPixels);
          }
          const int r = first + k;
          DiffuseSpan(first_row + r, row_in(r), row_out(r), begin, end);
          if (end == width_) sums_.Finish(first_row + r);
          if (k == count - 1 && end < width_) wavefront.Publish(band, end);
        }
      }
      wavefront.Publish(band, width_);
    });
  }

  void Rewind() override { sums_.Clear(); }

 private:
  static constexpr std::int32_t kDivisor = Kernel::kDivisor;
  static constexpr int kReach = detail::kReach;
  static constexpr std::int32_t kNextWeight = detail::SameRowWeight<Kernel>(1);
  static constexpr std::int32_t kAfterNextWeight = detail::SameRowWeight<Kernel>(2);
  static_assert(kReach == 2);  // the row's own shares go at most two pixels on

  static const std::array<std::int32_t, 256>& Lin16() {
    static const std::array<std::int32_t, 256> lin16 = MakeLin16();
    return lin16;
  }

  // floor((a + D/2) / D): for a divisor that is a power of two, an
  // arithmetic shift, which rounds toward minus infinity as floor does.
  static std::int32_t RoundedShare(std::int32_t a) {
    if constexpr ((kDivisor & (kDivisor - 1)) == 0) {
      return (a + kDivisor / 2) >> std::countr_zero(static_cast<unsigned>(kDivisor));
    } else {
      return FloorDiv(a + kDivisor / 2, kDivisor);
    }
  }

  int MaxThreads() const { return threads_ == kAutoThreads ? kAutoPaletteThreads : threads_; }

  int ThreadsFor(int rows) const {
    if (threads_ != kAutoThreads) return std::clamp(threads_, 1, std::max(rows, 1));
    if (static_cast<std::size_t>(rows) * static_cast<std::size_t>(width_) <
        kThreadedPalettePixels) {
      return 1;
    }
    const int hardware = HardwareThreads();
    return std::clamp(std::min(hardware, kAutoPaletteThreads), 1, rows);
  }

  // Pixels i = begin..end-1 of row y in its order of work: x = i, or on an
  // odd row with the serpentine option x = width - 1 - i, the kernel
  // mirrored.
  void DiffuseSpan(int y, std::span<const ColourWord> in, std::span<ColourWord> out, int begin,
                   int end) {
    const bool backwards = serpentine_ && (y % 2 == 1);
    const bool part = strength_ != kFullStrength;
    if (oklab_) {
      DiffuseSpanWith<true>(y, backwards, part, in, out, begin, end);
    } else if (backwards || part) {
      DiffuseSpanWith<false>(y, backwards, part, in, out, begin, end);
    } else {
      // The common case on its own, so that its loop has nothing to test.
      DiffuseSpanWith<false, false>(y, false, false, in, out, begin, end);
    }
  }

  // The loop for one way of choosing the entry; with kAnyWay false the row
  // goes forwards at full strength.
  template <bool kOklab, bool kAnyWay = true>
  void DiffuseSpanWith(int y, bool backwards, bool part, std::span<const ColourWord> in,
                       std::span<ColourWord> out, int begin, int end) {
    // Everything the loop reads besides the picture and the sums, in locals:
    // the sums are stored through pointers, which the compiler must assume
    // could reach any member.
    const std::int32_t* const lin16 = Lin16().data();
    const ColourWord* const source = in.data();
    ColourWord* const target = out.data();
    const ColourWord* const written = written_.data();
    const Channels* const shown16 = shown16_.data();
    const detail::LinearLightNearest& nearest = *nearest_linear_;
    const Channels low = low_;
    const Channels high = high_;
    const double strength = strength_;
    const int width = width_;
    const int step = kAnyWay && backwards ? -1 : 1;
    std::array<Channels*, kReach + 1> rows{};
    for (int r = 0; r <= kReach; ++r) rows[static_cast<std::size_t>(r)] = sums_.Row(y, r);
    Channels* const here = rows[0];
    // What the row passes along itself, kept in registers: to the next pixel
    // (the rounding's rest and its share of the error) and to the one after.
    // Added to the sums in memory at the span's end, whatever comes next.
    std::int32_t next0 = 0, next1 = 0, next2 = 0;
    std::int32_t after0 = 0, after1 = 0, after2 = 0;
    int x = kAnyWay && backwards ? width - begin : begin - 1;
    for (int i = begin; i < end; ++i) {
      x = kAnyWay && backwards ? width - 1 - i : i;
      const ColourWord colour = source[x];
      const Channels& sum = here[x];
      // wanted = clamp(value + floor((a + D/2) / D), low, high), and the
      // rounding's rest a - whole * D goes on to the next pixel.
      const std::int32_t a0 = sum[0] + next0;
      const std::int32_t a1 = sum[1] + next1;
      const std::int32_t a2 = sum[2] + next2;
      const std::int32_t whole0 = RoundedShare(a0);
      const std::int32_t whole1 = RoundedShare(a1);
      const std::int32_t whole2 = RoundedShare(a2);
      const std::int32_t w0 = std::clamp(lin16[RedOf(colour)] + whole0, low[0], high[0]);
      const std::int32_t w1 = std::clamp(lin16[GreenOf(colour)] + whole1, low[1], high[1]);
      const std::int32_t w2 = std::clamp(lin16[BlueOf(colour)] + whole2, low[2], high[2]);
      int k = 0;
      if constexpr (kOklab) {
        k = space_.Nearest(
            OklabOf({static_cast<float>(w0) * kInverseScale, static_cast<float>(w1) * kInverseScale,
                     static_cast<float>(w2) * kInverseScale}));
      } else {
        k = nearest(Channels{w0, w1, w2});
      }
      target[x] = written[k];
      const Channels& level = shown16[k];
      std::int32_t e0 = w0 - level[0];
      std::int32_t e1 = w1 - level[1];
      std::int32_t e2 = w2 - level[2];
      if (kAnyWay && part) {
        e0 = static_cast<std::int32_t>(StrengthenedError(e0, strength));
        e1 = static_cast<std::int32_t>(StrengthenedError(e1, strength));
        e2 = static_cast<std::int32_t>(StrengthenedError(e2, strength));
      }
      next0 = after0 + (a0 - whole0 * kDivisor) + e0 * kNextWeight;
      next1 = after1 + (a1 - whole1 * kDivisor) + e1 * kNextWeight;
      next2 = after2 + (a2 - whole2 * kDivisor) + e2 * kNextWeight;
      after0 = e0 * kAfterNextWeight;
      after1 = e1 * kAfterNextWeight;
      after2 = e2 * kAfterNextWeight;
      // Shares beyond the picture's edges land in the rows' margins, which
      // no pixel reads.
      for (const detail::Tap& tap : Kernel::kTaps) {
        if (tap.dy == 0) continue;
        Channels& below = rows[static_cast<std::size_t>(tap.dy)][x + step * tap.dx];
        below[0] += e0 * tap.weight;
        below[1] += e1 * tap.weight;
        below[2] += e2 * tap.weight;
      }
    }
    if (begin < end) {
      here[x + step][0] += next0;
      here[x + step][1] += next1;
      here[x + step][2] += next2;
      here[x + 2 * step][0] += after0;
      here[x + 2 * step][1] += after1;
      here[x + 2 * step][2] += after2;
    }
  }

  PaletteSpace space_;
  int width_;
  bool serpentine_;
  bool oklab_;
  double strength_;
  int threads_;  // kAutoThreads lets each band choose
  std::vector<Channels> shown16_;
  std::vector<ColourWord> written_;
  Channels low_{};
  Channels high_{};
  std::optional<detail::LinearLightNearest> nearest_linear_;
  SumRows sums_;
};

}  // namespace

std::unique_ptr<RowBandRenderer> MakePaletteDiffusionBands(int width, const Palette& palette,
                                                           const PaletteDiffusionParams& params) {
  namespace k = detail::kernels;
  const bool oklab = params.nearest == PaletteNearest::kOklab;
  const bool serpentine = params.serpentine;
  const double strength = params.strength;
  const int threads = params.threads;
  switch (params.kernel) {
    case DiffusionKernel::kFloydSteinberg:
      return std::make_unique<PaletteDiffuser<k::FloydSteinberg>>(width, palette, serpentine, oklab,
                                                                  strength, threads);
    case DiffusionKernel::kJarvisJudiceNinke:
      return std::make_unique<PaletteDiffuser<k::JarvisJudiceNinke>>(width, palette, serpentine,
                                                                     oklab, strength, threads);
    case DiffusionKernel::kStucki:
      return std::make_unique<PaletteDiffuser<k::Stucki>>(width, palette, serpentine, oklab,
                                                          strength, threads);
    case DiffusionKernel::kAtkinson:
      return std::make_unique<PaletteDiffuser<k::Atkinson>>(width, palette, serpentine, oklab,
                                                            strength, threads);
    case DiffusionKernel::kBurkes:
      return std::make_unique<PaletteDiffuser<k::Burkes>>(width, palette, serpentine, oklab,
                                                          strength, threads);
    case DiffusionKernel::kSierra:
      return std::make_unique<PaletteDiffuser<k::Sierra>>(width, palette, serpentine, oklab,
                                                          strength, threads);
    case DiffusionKernel::kSierraLite:
      return std::make_unique<PaletteDiffuser<k::SierraLite>>(width, palette, serpentine, oklab,
                                                              strength, threads);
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
