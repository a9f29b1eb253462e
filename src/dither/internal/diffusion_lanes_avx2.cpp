// The sixteen-row loops of diffusion_lanes.h, with AVX2.
//
// Lane r of a band works row y0 + r; at step t it is at pixel x = t - 3r, so
// that it starts three pixels behind the row above. A share to the row below
// at dx is then taken by the lane below 3 + dx steps later, and one to two
// rows below 6 + dx steps later: the last eight steps' errors, moved one or
// two lanes on, are all a lane needs of the rows above within the band. The
// band's first two rows take what the band above passed on from memory, and
// its last two leave their errors there for the band below. A lane off its
// row (before x = 0, after the last pixel, below the picture) passes on no
// error and starts its row's carry anew.
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dither/internal/diffusion_kernels.h"
#include "dither/internal/diffusion_lanes.h"

namespace tramelle::detail {
namespace {

constexpr int kLanes = 16;
constexpr int kLag = 3;  // pixels a row keeps behind the one above
constexpr int kSkew = kLag * (kLanes - 1);
constexpr int kHistory = 8;  // steps of errors the rows below still need
constexpr int kLift = 256;   // u = sum + value * D + 256 * D stays positive
static_assert(kLag > kReach && 2 * kLag + kReach <= kHistory);

// Every lane one on (lane 0 gets 0): the errors of the row above each lane.
__m256i OneLaneOn(__m256i v) {
  return _mm256_alignr_epi8(v, _mm256_permute2x128_si256(v, v, 0x08), 14);
}
__m256i TwoLanesOn(__m256i v) {
  return _mm256_alignr_epi8(v, _mm256_permute2x128_si256(v, v, 0x08), 12);
}

__m256i Divide(__m256i n, const LaneDivision& d) {
  const __m256i shifted = _mm256_slli_epi16(n, d.pre);
  const __m256i high = _mm256_mulhi_epu16(shifted, _mm256_set1_epi16(static_cast<short>(d.multiplier)));
  return _mm256_srli_epi16(high, d.post);
}

// One channel of a band's lanes: their carries along the row and the errors
// of the last steps, as they are and moved one and two lanes on.
struct ChannelLanes {
  __m256i next;
  __m256i after;
  __m256i one_on[kHistory];
  __m256i two_on[kHistory];
};

// The 16-bit lanes of a channel from sixteen colour words.
__m256i LanesOfChannel(__m256i low_words, __m256i high_words, int channel) {
  const __m256i byte = _mm256_set1_epi32(0xFF);
  const __m256i low = _mm256_and_si256(_mm256_srli_epi32(low_words, 8 * channel), byte);
  const __m256i high = _mm256_and_si256(_mm256_srli_epi32(high_words, 8 * channel), byte);
  return _mm256_permute4x64_epi64(_mm256_packus_epi32(low, high), 0xD8);
}

template <typename K>
class BandDiffuser {
 public:
  BandDiffuser(const Surface& source, Surface& canvas, const LaneRun& run)
      : source_(source),
        canvas_(canvas),
        run_(run),
        width_(source.width()),
        steps_(width_ + kSkew),
        above_(3 * 2 * padded_width(), 0),
        first_(static_cast<std::size_t>(width_)),
        second_(static_cast<std::size_t>(width_)),
        inflow_(3 * static_cast<std::size_t>(steps_), 0),
        last_two_(3 * static_cast<std::size_t>(steps_), 0),
        skewed_in_(kLanes * static_cast<std::size_t>(steps_)),
        skewed_out_(kLanes * static_cast<std::size_t>(steps_)) {}

  void Run() {
    for (int y0 = 0; y0 < source_.height(); y0 += kLanes) {
      const int rows = std::min(kLanes, source_.height() - y0);
      MakeInflow(y0 > 0);
      SkewIn(y0, rows);
      DiffuseBand(rows);
      SkewOut(y0, rows);
      KeepLastTwoRows();
    }
  }

 private:
  static constexpr int D = K::kDivisor;
  static constexpr int kNext = SameRowWeight<K>(1);
  static constexpr int kAfterNext = SameRowWeight<K>(2);

  // The errors of row y0 - 1 (`first`) or y0 - 2 of channel c, with kReach
  // zeros either side for the shares from off the picture.
  std::int16_t* Above(int c, bool first) {
    const std::size_t row = 2 * static_cast<std::size_t>(c) + (first ? 0 : 1);
    return above_.data() + row * padded_width() + kReach;
  }
  std::size_t padded_width() const { return static_cast<std::size_t>(width_) + 2 * kReach; }

  // What the band above passed on to this band's first two rows: at step t,
  // row y0's pixel t in the low half and row y0 + 1's pixel t - 3 in the high.
  // Tap by tap over the whole row, so that the loops have no branch.
  void MakeInflow(bool has_above) {
    std::fill(inflow_.begin(), inflow_.end(), 0);
    if (!has_above) return;
    for (int c = 0; c < 3; ++c) {
      const std::int16_t* one_up = Above(c, true);
      const std::int16_t* two_up = Above(c, false);
      std::fill(first_.begin(), first_.end(), 0);
      std::fill(second_.begin(), second_.end(), 0);
      for (const Tap& tap : K::kTaps) {
        const auto w = static_cast<std::int16_t>(tap.weight);
        if (tap.dy == 1) {
          for (int x = 0; x < width_; ++x) first_[x] += w * one_up[x - tap.dx];
        } else if (tap.dy == 2) {
          for (int x = 0; x < width_; ++x) {
            first_[x] += w * two_up[x - tap.dx];
            second_[x] += w * one_up[x - tap.dx];
          }
        }
      }
      std::uint32_t* inflow = inflow_.data() + static_cast<std::size_t>(c) * steps_;
      for (int x = 0; x < width_; ++x) {
        inflow[x] |= static_cast<std::uint16_t>(first_[x]);
        inflow[x + kLag] |= static_cast<std::uint32_t>(static_cast<std::uint16_t>(second_[x]))
                            << 16;
      }
    }
  }

  // The errors of the band's rows 14 and 15, for the band below.
  void KeepLastTwoRows() {
    for (int c = 0; c < 3; ++c) {
      const std::uint32_t* last = last_two_.data() + static_cast<std::size_t>(c) * steps_;
      std::int16_t* one_up = Above(c, true);
      std::int16_t* two_up = Above(c, false);
      for (int x = 0; x < width_; ++x) {
        two_up[x] = static_cast<std::int16_t>(last[x + kLag * (kLanes - 2)] & 0xFFFF);
        one_up[x] = static_cast<std::int16_t>(last[x + kLag * (kLanes - 1)] >> 16);
      }
    }
  }

  // The band's rows laid out by step: lane r of step t holds the pixel
  // t - 3r of row y0 + r, or 0 off its row.
  void SkewIn(int y0, int rows) {
    std::fill(skewed_in_.begin(), skewed_in_.end(), 0);
    for (int r = 0; r < rows; ++r) {
      const ColourWord* row = source_.Row(y0 + r).data();
      ColourWord* lane = skewed_in_.data() + static_cast<std::size_t>(kLag * r) * kLanes + r;
      for (int x = 0; x < width_; ++x) lane[static_cast<std::size_t>(x) * kLanes] = row[x];
    }
  }

  // The levels back to the canvas rows. A step's words come as the unpacks
  // leave them: lanes 0-3, 8-11, 4-7, 12-15.
  void SkewOut(int y0, int rows) {
    static constexpr std::array<int, kLanes> kWordOfLane = {0,  1,  2,  3,  8,  9,  10, 11,
                                                            4,  5,  6,  7,  12, 13, 14, 15};
    for (int r = 0; r < rows; ++r) {
      ColourWord* row = canvas_.Row(y0 + r).data();
      const ColourWord* lane = skewed_out_.data() + static_cast<std::size_t>(kLag * r) * kLanes +
                               kWordOfLane[static_cast<std::size_t>(r)];
      for (int x = 0; x < width_; ++x) row[x] = lane[static_cast<std::size_t>(x) * kLanes];
    }
  }

  void DiffuseBand(int rows) {
    const __m256i lane_x_offset = _mm256_setr_epi16(0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 33,
                                                    36, 39, 42, 45);
    static_assert(kLag == 3);
    const __m256i lane_is_row = _mm256_cmpgt_epi16(_mm256_set1_epi16(static_cast<short>(rows)),
                                                   _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9,
                                                                     10, 11, 12, 13, 14, 15));
    const __m256i width = _mm256_set1_epi16(static_cast<short>(width_));
    const __m256i half = _mm256_set1_epi16(D / 2);
    ChannelLanes lanes[3];
    for (ChannelLanes& l : lanes) {
      l.next = half;
      l.after = _mm256_setzero_si256();
      for (int i = 0; i < kHistory; ++i) l.one_on[i] = l.two_on[i] = _mm256_setzero_si256();
    }
    for (int t = 0; t < steps_; ++t) {
      const __m256i x = _mm256_sub_epi16(_mm256_set1_epi16(static_cast<short>(t)), lane_x_offset);
      const __m256i on = _mm256_and_si256(
          _mm256_andnot_si256(_mm256_cmpgt_epi16(_mm256_setzero_si256(), x),
                              _mm256_cmpgt_epi16(width, x)),
          lane_is_row);
      const auto* in = reinterpret_cast<const __m256i*>(skewed_in_.data() + t * kLanes);
      const __m256i low_words = _mm256_loadu_si256(in);
      const __m256i high_words = _mm256_loadu_si256(in + 1);
      __m256i level[3];
      for (int c = 0; c < 3; ++c) {
        level[c] = Decide(lanes[c], c, t, LanesOfChannel(low_words, high_words, c), on, half);
      }
      const __m256i red_green = _mm256_or_si256(level[0], _mm256_slli_epi16(level[1], 8));
      auto* out = reinterpret_cast<__m256i*>(skewed_out_.data() + t * kLanes);
      _mm256_storeu_si256(out, _mm256_unpacklo_epi16(red_green, level[2]));
      _mm256_storeu_si256(out + 1, _mm256_unpackhi_epi16(red_green, level[2]));
    }
  }

  // One channel's step: the decision of every lane's pixel, its level out.
  __m256i Decide(ChannelLanes& l, int c, int t, __m256i value, __m256i on, __m256i half) {
    const LaneLevels& levels = run_.channels[static_cast<std::size_t>(c)];
    const std::uint32_t inflow = inflow_[static_cast<std::size_t>(c) * steps_ + t];
    __m256i sum = _mm256_zextsi128_si256(_mm_cvtsi32_si128(static_cast<int>(inflow)));
    for (const Tap& tap : K::kTaps) {
      if (tap.dy == 0) continue;
      const int back = kLag * tap.dy + tap.dx;  // steps since the share's pixel
      const auto slot = static_cast<std::size_t>((t - back) & (kHistory - 1));
      const __m256i error = tap.dy == 1 ? l.one_on[slot] : l.two_on[slot];
      sum = _mm256_add_epi16(
          sum, _mm256_mullo_epi16(error, _mm256_set1_epi16(static_cast<short>(tap.weight))));
    }
    const __m256i lifted =
        _mm256_add_epi16(_mm256_mullo_epi16(value, _mm256_set1_epi16(D)),
                         _mm256_set1_epi16(static_cast<short>(kLift * D)));
    const __m256i u = _mm256_add_epi16(_mm256_add_epi16(sum, lifted), l.next);
    const __m256i q = Divide(u, run_.by_divisor);
    const __m256i wanted = _mm256_sub_epi16(
        _mm256_min_epi16(_mm256_max_epi16(q, _mm256_set1_epi16(kLift)),
                         _mm256_set1_epi16(kLift + 255)),
        _mm256_set1_epi16(kLift));
    const __m256i index = _mm256_min_epi16(
        Divide(_mm256_add_epi16(_mm256_add_epi16(wanted, wanted),
                                _mm256_set1_epi16(static_cast<short>(levels.step - 1))),
               levels.nearest),
        _mm256_set1_epi16(static_cast<short>(levels.top_index)));
    const __m256i level =
        _mm256_mullo_epi16(index, _mm256_set1_epi16(static_cast<short>(levels.step)));
    const __m256i error = _mm256_and_si256(_mm256_sub_epi16(wanted, level), on);
    const __m256i rest = _mm256_sub_epi16(u, _mm256_mullo_epi16(q, _mm256_set1_epi16(D)));
    const __m256i next = _mm256_add_epi16(
        _mm256_add_epi16(rest, _mm256_mullo_epi16(error, _mm256_set1_epi16(kNext))), l.after);
    l.next = _mm256_blendv_epi8(half, next, on);
    l.after = _mm256_mullo_epi16(error, _mm256_set1_epi16(kAfterNext));
    const auto slot = static_cast<std::size_t>(t & (kHistory - 1));
    l.one_on[slot] = OneLaneOn(error);
    l.two_on[slot] = TwoLanesOn(error);
    last_two_[static_cast<std::size_t>(c) * steps_ + t] =
        static_cast<std::uint32_t>(_mm256_extract_epi32(error, 7));
    return level;
  }

  const Surface& source_;
  Surface& canvas_;
  const LaneRun& run_;
  int width_;
  int steps_;
  std::vector<std::int16_t> above_;     // rows y0 - 1 and y0 - 2's errors, by channel
  std::vector<std::int16_t> first_;     // what rows y0 - 1 and y0 - 2 pass to row y0
  std::vector<std::int16_t> second_;    // and row y0 - 1 to row y0 + 1
  std::vector<std::uint32_t> inflow_;   // by channel and step
  std::vector<std::uint32_t> last_two_; // lanes 14 and 15's errors, by channel and step
  // The band's pixels by step, a lane each, in and out: one vector load or
  // store a step in place of sixteen scattered ones.
  std::vector<ColourWord> skewed_in_;
  std::vector<ColourWord> skewed_out_;
};

template <typename K>
void Diffuse(const Surface& source, Surface& canvas, const LaneRun& run) {
  BandDiffuser<K>(source, canvas, run).Run();
}

}  // namespace

void DiffuseInLanesAvx2(const Surface& source, Surface& canvas, DiffusionKernel kernel,
                        const LaneRun& run) {
  using namespace kernels;
  switch (kernel) {
    case DiffusionKernel::kFloydSteinberg:
      return Diffuse<FloydSteinberg>(source, canvas, run);
    case DiffusionKernel::kJarvisJudiceNinke:
      return Diffuse<JarvisJudiceNinke>(source, canvas, run);
    case DiffusionKernel::kStucki:
      return Diffuse<Stucki>(source, canvas, run);
    case DiffusionKernel::kAtkinson:
      return Diffuse<Atkinson>(source, canvas, run);
    case DiffusionKernel::kBurkes:
      return Diffuse<Burkes>(source, canvas, run);
    case DiffusionKernel::kSierra:
      return Diffuse<Sierra>(source, canvas, run);
    case DiffusionKernel::kSierraLite:
      return Diffuse<SierraLite>(source, canvas, run);
  }
}

}  // namespace tramelle::detail
