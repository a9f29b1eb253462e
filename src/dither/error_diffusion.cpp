#include "dither/error_diffusion.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "dither/internal/diffusion_kernels.h"
#include "dither/internal/diffusion_lanes.h"
#include "dither/internal/diffusion_threads.h"
#include "dither/internal/row_wavefront.h"
#include "matrix/quantizer.h"
#include "surface/row_bands.h"

namespace tramelle {
namespace {

using detail::kReach;
using detail::SameRowWeight;
using detail::Tap;
using namespace detail::kernels;

constexpr int kRows = kReach + 1;
constexpr int kChannels = 3;
constexpr int kLinearTop = kDiffusionLinearTop;

// The three channels' sums of a pixel are kept in one 64-bit word, a 21-bit
// field each (red in bits 0-20, green 21-41, blue 42-62), each field holding
// its sum plus kFieldBias. Pack(r, g, b) = r + g * 2^21 + b * 2^42 modulo 2^64
// is linear, so one addition or multiplication by a weight works on all three
// channels, and a word whose fields all lie in 0..2^21 - 1 is read back field
// by field. Every sum lies within +-(4095 + 1/2) * 48 (the largest scale and
// divisor), inside the +-2^20 the bias leaves, and every u below (the sum
// lifted for the decision) within 0..3 * 4096 * 48.
using Packed = std::uint64_t;
constexpr int kFieldBits = 21;
constexpr Packed kFieldMask = (Packed{1} << kFieldBits) - 1;
constexpr std::int32_t kFieldBias = std::int32_t{1} << (kFieldBits - 1);
constexpr Packed kBiasedZero =
    Packed{kFieldBias} | Packed{kFieldBias} << kFieldBits | Packed{kFieldBias} << (2 * kFieldBits);
static_assert((kLinearTop + 1) * 48 < kFieldBias && 3 * (kLinearTop + 1) * 48 < (1 << kFieldBits));

// Three signed channel values as one word to add to biased sums.
constexpr Packed Pack(int red, int green, int blue) {
  return static_cast<Packed>(static_cast<std::int64_t>(red)) +
         (static_cast<Packed>(static_cast<std::int64_t>(green)) << kFieldBits) +
         (static_cast<Packed>(static_cast<std::int64_t>(blue)) << (2 * kFieldBits));
}

constexpr Packed PackAll(int value) { return Pack(value, value, value); }

constexpr std::int32_t Field(Packed sums, int channel) {
  return static_cast<std::int32_t>((sums >> (kFieldBits * channel)) & kFieldMask) - kFieldBias;
}
static_assert(Field(kBiasedZero + Pack(-12300, 12300, -1), 0) == -12300);
static_assert(Field(kBiasedZero + Pack(-12300, 12300, -1), 1) == 12300);
static_assert(Field(kBiasedZero + Pack(-12300, 12300, -1), 2) == -1);

// The sums passed on to the rows being worked, a ring of `count` rows (at
// least kRows), each with kReach spare pixels on either side for the shares
// that fall off the picture. Row y lives in slot y mod count.
class ErrorRows {
 public:
  ErrorRows(int width, int count)
      : count_(count),
        stride_(static_cast<std::size_t>(width) + 2 * kReach),
        sums_(stride_ * static_cast<std::size_t>(count), kBiasedZero) {}

  int count() const { return count_; }

  // The row y + dy of a run at row y, pointing at the pixel x = 0.
  Packed* Row(int y, int dy) {
    return sums_.data() + static_cast<std::size_t>((y + dy) % count_) * stride_ + kReach;
  }
  // Row y is done; its slot starts over as row y + count.
  void Finish(int y) {
    Packed* row = sums_.data() + static_cast<std::size_t>(y % count_) * stride_;
    std::fill(row, row + stride_, kBiasedZero);
  }

 private:
  int count_;
  std::size_t stride_;
  std::vector<Packed> sums_;
};

// The scale a channel is diffused on: the sRGB values 0..255 themselves,
// or linear light in 4095ths (the sRGB transfer function, rounded).
struct Scale {
  int top;                        // 255 or 4095
  std::array<int, 256> of_value;  // an sRGB value on the scale
};

const Scale& SrgbScale() {
  static const Scale scale = [] {
    Scale s{255, {}};
    for (int v = 0; v < 256; ++v) s.of_value[static_cast<std::size_t>(v)] = v;
    return s;
  }();
  return scale;
}

const Scale& LinearScale() {
  static const Scale scale = [] {
    Scale s{kLinearTop, {}};
    for (int v = 0; v < 256; ++v) {
      const double c = v / 255.0;
      const double lin = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
      s.of_value[static_cast<std::size_t>(v)] = static_cast<int>(std::lround(lin * kLinearTop));
    }
    return s;
  }();
  return scale;
}

// What a pixel's decision passes on, as packed shares of its channel alone:
// the error, and what goes on to the next pixel of the row less the pixel's
// own u (see DiffuseSpan).
struct Decision {
  Packed error;
  Packed carry;
};

// A run's tables for a kernel of divisor D. By i = floor(u / D) = wanted +
// top + 1 (wanted -(top + 1)..2 * top + 1 before the clamp): the decision,
// and the level in its colour-word place. Reading the clamp out of the table
// keeps it off the chain of dependent steps that links each pixel to the one
// before. By an sRGB value v: its scaled value times D in its field (red's
// with the lift of all three).
template <int kTop>
struct Decisions {
  static constexpr std::size_t kIndices = 3 * (kTop + 1);
  std::array<std::array<Packed, 256>, kChannels> value;
  std::array<std::array<Decision, kIndices>, kChannels> decision;
  std::array<std::array<ColourWord, kIndices>, kChannels> level;
};

// One block, so that the pixel loop reaches every table from one register.
template <int kTop>
std::unique_ptr<Decisions<kTop>> MakeDecisions(
    const std::array<std::vector<int>, kChannels>& level_sets, const Scale& scale, int divisor,
    int next_weight, double strength) {
  assert(scale.top == kTop);
  const int offset = kTop + 1;
  const std::size_t size = Decisions<kTop>::kIndices;
  const auto scaled = [&](int v) { return scale.of_value[static_cast<std::size_t>(v)]; };
  auto tables = std::make_unique<Decisions<kTop>>();
  Decisions<kTop>& d = *tables;
  for (int c = 0; c < kChannels; ++c) {
    const auto k = static_cast<std::size_t>(c);
    const int shift = kFieldBits * c;
    // The level nearest to each wanted value 0..top, the lower one on a tie;
    // the scale rises with the value, so the levels are walked once.
    const std::vector<int>& set = level_sets[k];
    std::vector<int> nearest(static_cast<std::size_t>(offset));
    std::size_t above = 0;  // the first level at or above wanted, if any
    for (int wanted = 0; wanted < offset; ++wanted) {
      while (above < set.size() && scaled(set[above]) < wanted) ++above;
      const int upper = set[std::min(above, set.size() - 1)];
      const int lower = above == 0 ? upper : set[above - 1];
      nearest[static_cast<std::size_t>(wanted)] =
          wanted - scaled(lower) <= scaled(upper) - wanted ? lower : upper;
    }
    for (std::size_t i = 0; i < size; ++i) {
      const int wanted = std::clamp(static_cast<int>(i) - offset, 0, scale.top);
      const int level = nearest[static_cast<std::size_t>(wanted)];
      const std::int64_t error = StrengthenedError(wanted - scaled(level), strength);
      const std::int64_t carry = error * next_weight - static_cast<std::int64_t>(i) * divisor;
      d.decision[k][i] = {static_cast<Packed>(error) << shift, static_cast<Packed>(carry) << shift};
      d.level[k][i] = static_cast<ColourWord>(level) << (8 * c);
    }
    for (int v = 0; v < 256; ++v) {
      d.value[k][static_cast<std::size_t>(v)] = static_cast<Packed>(scaled(v) * divisor) << shift;
    }
  }
  const Packed lift = PackAll(offset * divisor - kFieldBias);
  for (Packed& v : d.value[0]) v += lift;
  return tables;
}

// The shares a row carries along itself in registers: `next` for the next
// pixel (with its D/2 and the rest the rounding left folded in), `after` for
// the one after.
struct RowCarry {
  Packed next;
  Packed after;
};

template <typename K>
constexpr RowCarry kRowStart{PackAll(K::kDivisor / 2), 0};

// The pixels i = begin..end-1 of a row in the order of work, pixel
// x = i in direction `Step` +1 and x = width - 1 - i in direction -1 (where
// the kernel is mirrored), all three channels at once in packed words. For
// each channel's field, with s the scaled value and t the scale's top,
//   u = a + s * D + D/2 + (t + 1) * D     (never negative, below 3 (t + 1) D)
//   floor(u / D) = wanted + t + 1,  u mod D - D/2 = a - D * floor((a + D/2) / D).
// The next pixel gets error * w(1, 0) + u mod D (its D/2 and the rest), which
// is u + carry, so the chain from one pixel to the next is only an addition,
// the division, a table read and three additions. The shares to the rows
// below go to memory.
//
// A grey plane's bytes (Pixel std::uint8_t) are worked as red alone: a field's
// low bits depend only on the low bits of what is added to it, so red's field
// comes out as with green and blue beside it, and the higher fields, left to
// wrap, are never read.
template <typename K, int Step, typename Pixel, typename Tables>
void DiffuseSpan(std::span<const Pixel> in, std::span<Pixel> out, const Tables& decisions,
                 Packed* const (&row)[kRows], int begin, int end, RowCarry& carry) {
  constexpr auto kDivisor = static_cast<Packed>(K::kDivisor);
  constexpr auto kAfterNext = static_cast<Packed>(SameRowWeight<K>(2));
  static_assert(SameRowWeight<K>(1) > 0);
  Packed next = carry.next;
  Packed after = carry.after;
  const int width = static_cast<int>(in.size());
  for (int i = begin; i < end; ++i) {
    const int x = Step > 0 ? i : width - 1 - i;
    if constexpr (std::is_same_v<Pixel, std::uint8_t>) {
      const Packed u = row[0][x] + decisions.value[0][in[static_cast<std::size_t>(x)]] + next;
      const std::size_t i0 = (u & kFieldMask) / kDivisor;
      const Decision& d0 = decisions.decision[0][i0];
      out[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(decisions.level[0][i0]);
      next = d0.carry + (after + u);
      after = d0.error * kAfterNext;
      for (const Tap& tap : K::kTaps) {
        if (tap.dy != 0)
          row[tap.dy][x + Step * tap.dx] += d0.error * static_cast<Packed>(tap.weight);
      }
    } else {
      const ColourWord c = in[static_cast<std::size_t>(x)];
      const Packed base = row[0][x] + decisions.value[0][c & 0xFFu] +
                          decisions.value[1][(c >> 8) & 0xFFu] +
                          decisions.value[2][(c >> 16) & 0xFFu];
      const Packed u = base + next;
      const std::size_t i0 = (u & kFieldMask) / kDivisor;
      const std::size_t i1 = ((u >> kFieldBits) & kFieldMask) / kDivisor;
      const std::size_t i2 = (u >> (2 * kFieldBits)) / kDivisor;
      const Decision& d0 = decisions.decision[0][i0];
      const Decision& d1 = decisions.decision[1][i1];
      const Decision& d2 = decisions.decision[2][i2];
      out[static_cast<std::size_t>(x)] =
          decisions.level[0][i0] | decisions.level[1][i1] | decisions.level[2][i2];
      const Packed errors = d0.error + d1.error + d2.error;
      next = (d0.carry + d1.carry) + (d2.carry + (after + u));
      after = errors * kAfterNext;
      for (const Tap& tap : K::kTaps) {
        if (tap.dy != 0) row[tap.dy][x + Step * tap.dx] += errors * static_cast<Packed>(tap.weight);
      }
    }
  }
  carry = {next, after};
}

template <typename K, int Step, typename Pixel, typename Tables>
void DiffuseRow(std::span<const Pixel> in, std::span<Pixel> out, const Tables& decisions,
                ErrorRows& rows, int y) {
  Packed* const row[kRows] = {rows.Row(y, 0), rows.Row(y, 1), rows.Row(y, 2)};
  RowCarry carry = kRowStart<K>;
  DiffuseSpan<K, Step>(in, out, decisions, row, 0, static_cast<int>(in.size()), carry);
  rows.Finish(y);
}

// Row after row from the top on one thread, a band of rows at a time: only
// the sums of the kRows rows being worked are held, so memory grows with the
// width alone, for a picture streamed in bands (DiffuseOnOneThread works a
// whole picture the same way).
template <typename K, int kTop>
class DiffusionRows final : public RowBandRenderer {
 public:
  DiffusionRows(int width, const std::array<std::vector<int>, kChannels>& level_sets,
                const Scale& scale, bool serpentine, double strength)
      : width_(width),
        serpentine_(serpentine),
        decisions_(
            MakeDecisions<kTop>(level_sets, scale, K::kDivisor, SameRowWeight<K>(1), strength)),
        rows_(width, kRows) {}

  bool AnyOrder() const override { return false; }

  void Rewind() override {
    rows_ = ErrorRows(width_, kRows);
    next_row_ = 0;
  }

  void RenderBand(int first_row, int rows, std::span<const ColourWord> in,
                  std::span<ColourWord> out) override {
    assert(first_row == next_row_ && rows >= 0);
    const auto width = static_cast<std::size_t>(width_);
    assert(in.size() == width * static_cast<std::size_t>(rows) && out.size() == in.size());
    for (int k = 0; k < rows; ++k) {
      const int y = first_row + k;
      const std::size_t at = width * static_cast<std::size_t>(k);
      if (serpentine_ && y % 2 == 1) {
        DiffuseRow<K, -1>(in.subspan(at, width), out.subspan(at, width), *decisions_, rows_, y);
      } else {
        DiffuseRow<K, 1>(in.subspan(at, width), out.subspan(at, width), *decisions_, rows_, y);
      }
    }
    next_row_ = first_row + rows;
  }

 private:
  int width_;
  bool serpentine_;
  std::unique_ptr<Decisions<kTop>> decisions_;
  ErrorRows rows_;
  int next_row_ = 0;
};

// Non-serpentine rows on several threads. Row y's pixel x reads the sum that
// row y - 1's pixels up to x + kReach complete, and writes the sums of rows
// y + 1 and y + 2 from x - kReach to x + kReach, where row y - 1 writes from
// its own pixel - kReach on: so row y may work x once row y - 1 has done its
// pixels up to x + 2 * kReach, and then never writes a sum at the same time
// as another row, nor one that a row below is reading. The sums are integers
// added in any order, so the result is that of one thread.
//
// A thread takes a band of kBandRows rows and works them chunk by chunk on a
// diagonal, each row a chunk behind the one above, so that most sums stay in
// its own core's cache; only the band's last row tells the band below how
// far it has come (with one row a thread, every line of sums would move
// between cores twice a row). The band height is the fastest measured
// (docs/performance.md).
constexpr int kWavefrontLag = 2 * kReach + 1;
constexpr int kWavefrontChunk = 16;  // pixels a row works at a time
constexpr int kBandRows = 32;
static_assert(kWavefrontChunk + kWavefrontLag - 1 <= 2 * kWavefrontChunk);

// Source and Canvas: a Surface each, or a GreyPlane and a MutableGreyPlane.
template <typename K, typename Source, typename Canvas, typename Tables>
void DiffuseOnThreads(const Source& source, Canvas& canvas, const Tables& decisions, int threads) {
  const int width = source.width();
  const int height = source.height();
  const int bands = (height + kBandRows - 1) / kBandRows;
  const int chunks = (width + kWavefrontChunk - 1) / kWavefrontChunk;
  // A band writes two rows past its end, into the slots of band b - threads'
  // last rows, which is done by the time band b is taken.
  ErrorRows rows(width, threads * kBandRows + kReach);
  detail::RowWavefront wavefront(bands, width);
  detail::RunWavefront(bands, threads, [&](int band) {
    const int first = band * kBandRows;
    const int count = std::min(kBandRows, height - first);
    if (band >= threads) wavefront.WaitFor(band - threads, width);
    std::array<RowCarry, kBandRows> carry;
    carry.fill(kRowStart<K>);
    int above = band == 0 ? width : 0;  // how far the band above is known to have come
    for (int step = 0; step < chunks + count - 1; ++step) {
      for (int k = 0; k < count; ++k) {
        const int chunk = step - k;
        if (chunk < 0 || chunk >= chunks) continue;
        const int begin = chunk * kWavefrontChunk;
        const int end = std::min(begin + kWavefrontChunk, width);
        if (k == 0) {
          const int needed = std::min(end - 1 + kWavefrontLag, width);
          if (above < needed) above = wavefront.WaitFor(band - 1, needed);
        }
        const int y = first + k;
        Packed* const row[kRows] = {rows.Row(y, 0), rows.Row(y, 1), rows.Row(y, 2)};
        DiffuseSpan<K, 1>(source.Row(y), canvas.Row(y), decisions, row, begin, end,
                          carry[static_cast<std::size_t>(k)]);
        if (end == width) rows.Finish(y);
        if (k == count - 1 && end < width) wavefront.Publish(band, end);
      }
    }
    wavefront.Publish(band, width);
  });
}

// Left to choose, one thread below kThreadedPixels (starting threads costs
// about as much as a small render) and kAutoDiffusionThreads from there on:
// more gained little on an idle machine and lost on a busy one, where a band
// whose thread loses its core holds up every band below it
// (docs/performance.md).
// Asked for more, no more than there are bands and bands in flight: a band
// starts once the last row of the band above is two chunks in, so
// (kBandRows + 1) chunks after the band above did.
constexpr int kAutoDiffusionThreads = 4;
constexpr int kMaxDiffusionThreads = 64;
constexpr int kPixelsPerBandInFlight = (kBandRows + 1) * kWavefrontChunk;

template <typename Picture>
int DiffusionThreads(const Picture& source, int threads) {
  if (threads == kAutoThreads) {
    if (source.pixel_count() < detail::kThreadedPixels) return 1;
    const int hardware = HardwareThreads();
    threads = std::min(hardware, kAutoDiffusionThreads);
  }
  const int bands = (source.height() + kBandRows - 1) / kBandRows;
  const int in_flight = source.width() / kPixelsPerBandInFlight + 1;
  return std::clamp(threads, 1, std::min({bands, in_flight, kMaxDiffusionThreads}));
}

// The lanes' bands on threads: left to choose, one below kThreadedPixels and
// up to kAutoLaneThreads from there on. A band of lanes meets the band above
// once every many pixels of work, so more threads pay than for the rows
// (docs/performance.md). A grey plane's band, one channel, is done in about a
// third of the time and meets the band above as much more often: with more
// than kAutoGreyLaneThreads, a machine whose cores other work keeps busy lost
// far more than an idle one gained. DiffuseInLanes takes no more than there
// are bands.
constexpr int kAutoLaneThreads = 8;
constexpr int kAutoGreyLaneThreads = 4;

template <typename Picture>
int LaneThreads(const Picture& source, int threads) {
  if (threads == kAutoThreads) {
    if (source.pixel_count() < detail::kThreadedPixels) return 1;
    const int hardware = HardwareThreads();
    const bool grey = std::is_same_v<Picture, GreyPlane>;
    return std::min(hardware, grey ? kAutoGreyLaneThreads : kAutoLaneThreads);
  }
  return std::clamp(threads, 1, kMaxDiffusionThreads);
}

// Row after row on one thread, as DiffusionRows renders one band of the whole
// picture.
template <typename K, typename Source, typename Canvas, typename Tables>
void DiffuseOnOneThread(const Source& source, Canvas& canvas, const Tables& decisions,
                        bool serpentine) {
  ErrorRows rows(source.width(), kRows);
  for (int y = 0; y < source.height(); ++y) {
    if (serpentine && y % 2 == 1) {
      DiffuseRow<K, -1>(source.Row(y), canvas.Row(y), decisions, rows, y);
    } else {
      DiffuseRow<K, 1>(source.Row(y), canvas.Row(y), decisions, rows, y);
    }
  }
}

template <typename K, int kTop, typename Source, typename Canvas>
void Diffuse(const Source& source, Canvas& canvas,
             const std::array<std::vector<int>, kChannels>& level_sets, const Scale& scale,
             const ErrorDiffusionParams& params, detail::InstructionSet set) {
  const bool chosen = params.threads == kAutoThreads;
  // The lanes diffuse the whole error.
  if (kTop == 255 && !params.serpentine && params.strength == kFullStrength) {
    const int wanted = LaneThreads(source, params.threads);
    const ThreadGrant grant(detail::DiffusionThreadBudget(), chosen ? wanted - 1 : 0);
    if (detail::DiffuseInLanes(source, canvas, params.kernel, level_sets, set,
                               chosen ? 1 + grant.count() : wanted)) {
      return;
    }
  }
  const int wanted = params.serpentine ? 1 : DiffusionThreads(source, params.threads);
  const ThreadGrant grant(detail::DiffusionThreadBudget(), chosen ? wanted - 1 : 0);
  const int threads = chosen ? 1 + grant.count() : wanted;
  const auto decisions =
      MakeDecisions<kTop>(level_sets, scale, K::kDivisor, SameRowWeight<K>(1), params.strength);
  if (threads > 1) {
    DiffuseOnThreads<K>(source, canvas, *decisions, threads);
  } else {
    DiffuseOnOneThread<K>(source, canvas, *decisions, params.serpentine);
  }
}

template <typename K, typename Source, typename Canvas>
void Diffuse(const Source& source, Canvas& canvas,
             const std::array<std::vector<int>, kChannels>& level_sets,
             const ErrorDiffusionParams& params, detail::InstructionSet set) {
  if (params.linear) {
    Diffuse<K, kLinearTop>(source, canvas, level_sets, LinearScale(), params, set);
  } else {
    Diffuse<K, 255>(source, canvas, level_sets, SrgbScale(), params, set);
  }
}

// f(std::type_identity<K>{}) for the kernel's type K.
template <typename F>
decltype(auto) WithKernel(DiffusionKernel kernel, F&& f) {
  switch (kernel) {
    case DiffusionKernel::kFloydSteinberg:
      return f(std::type_identity<FloydSteinberg>{});
    case DiffusionKernel::kJarvisJudiceNinke:
      return f(std::type_identity<JarvisJudiceNinke>{});
    case DiffusionKernel::kStucki:
      return f(std::type_identity<Stucki>{});
    case DiffusionKernel::kAtkinson:
      return f(std::type_identity<Atkinson>{});
    case DiffusionKernel::kBurkes:
      return f(std::type_identity<Burkes>{});
    case DiffusionKernel::kSierra:
      return f(std::type_identity<Sierra>{});
    case DiffusionKernel::kSierraLite:
      break;
  }
  return f(std::type_identity<SierraLite>{});
}

std::array<std::vector<int>, kChannels> LevelSets(const ChannelCounts& counts) {
  return {detail::LevelSet(counts.red), detail::LevelSet(counts.green),
          detail::LevelSet(counts.blue)};
}

}  // namespace

namespace detail {

std::vector<int> LevelSet(int level_count) {
  assert(IsValidLevelCount(level_count));
  const ChannelStepsResult steps = ChannelSteps(level_count);
  std::vector<int> set;
  for (int v = 0; v < 256; ++v) {
    const ChannelBoundsResult bounds = ChannelBounds(v, steps.input_step, steps.output_step);
    for (int level : {bounds.lower, bounds.upper}) {
      if (level >= 0 && level <= 255) set.push_back(level);
    }
  }
  std::sort(set.begin(), set.end());
  set.erase(std::unique(set.begin(), set.end()), set.end());
  return set;
}

}  // namespace detail

void RenderErrorDiffusion(const Surface& source, Surface& canvas, const ChannelCounts& counts,
                          const ErrorDiffusionParams& params) {
  detail::RenderErrorDiffusionWith(detail::ChosenInstructionSet(), source, canvas, counts, params);
}

void RenderGreyErrorDiffusion(GreyPlane source, MutableGreyPlane canvas, int level_count,
                              const ErrorDiffusionParams& params) {
  detail::RenderGreyErrorDiffusionWith(detail::ChosenInstructionSet(), source, canvas, level_count,
                                       params);
}

std::unique_ptr<RowBandRenderer> MakeErrorDiffusionBands(int width, const ChannelCounts& counts,
                                                         const ErrorDiffusionParams& params) {
  assert(width > 0);
  const std::array<std::vector<int>, kChannels> sets = LevelSets(counts);
  return WithKernel(params.kernel,
                    [&]<typename K>(std::type_identity<K>) -> std::unique_ptr<RowBandRenderer> {
                      if (params.linear) {
                        return std::make_unique<DiffusionRows<K, kLinearTop>>(
                            width, sets, LinearScale(), params.serpentine, params.strength);
                      }
                      return std::make_unique<DiffusionRows<K, 255>>(
                          width, sets, SrgbScale(), params.serpentine, params.strength);
                    });
}

namespace detail {

void RenderErrorDiffusionWith(InstructionSet set, const Surface& source, Surface& canvas,
                              const ChannelCounts& counts, const ErrorDiffusionParams& params) {
  assert(source.SameSize(canvas) && IsAvailable(set));
  const std::array<std::vector<int>, kChannels> sets = LevelSets(counts);
  WithKernel(params.kernel, [&]<typename K>(std::type_identity<K>) {
    Diffuse<K>(source, canvas, sets, params, set);
  });
}

void RenderGreyErrorDiffusionWith(InstructionSet set, GreyPlane source, MutableGreyPlane canvas,
                                  int level_count, const ErrorDiffusionParams& params) {
  assert(source.width() == canvas.width() && source.height() == canvas.height() &&
         IsAvailable(set));
  const std::vector<int> levels = LevelSet(level_count);
  const std::array<std::vector<int>, kChannels> sets = {levels, levels, levels};
  WithKernel(params.kernel, [&]<typename K>(std::type_identity<K>) {
    Diffuse<K>(source, canvas, sets, params, set);
  });
}

}  // namespace detail
}  // namespace tramelle
