// The sixteen-row loops of diffusion_lanes.h, with AVX2.
//
// Each band of sixteen rows is worked in blocks of eight steps: the block's
// pixels of every lane are loaded as rows, turned into a vector a step, and
// the levels turned back into rows to store.
//
// Lane r of a band works row y0 + r; at step t it is at pixel x = t - 3r, so
// that it starts three pixels behind the row above. A share to the row below
// at dx is then taken by the lane below 3 + dx steps later, and one to two
// rows below 6 + dx steps later: the last eight steps' errors, moved one or
// two lanes on, are all a lane needs of the rows above within the band. The
// band's first two rows take what the band above passed on from its
// hand-over, a block at a time as it comes, and its last two leave their
// errors in the band's own hand-over for the band below. A lane off its row
// (before x = 0, after the last pixel, below the picture) passes on no error
// and starts its row's carry anew.
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "dither/internal/diffusion_kernels.h"
#include "dither/internal/diffusion_lanes.h"

namespace tramelle::detail {
namespace {

constexpr int kLanes = kLaneRows;
constexpr int kLag = 3;  // pixels a row keeps behind the one above
constexpr int kSkew = kLag * (kLanes - 1);
constexpr int kBlock = 8;    // steps turned from rows to lanes at once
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

// v times a small constant, as shifts and additions where they do.
template <int kWeight>
__m256i Times(__m256i v) {
  if constexpr (kWeight == 1) {
    return v;
  } else if constexpr ((kWeight & (kWeight - 1)) == 0) {
    return _mm256_slli_epi16(v, std::countr_zero(static_cast<unsigned>(kWeight)));
  } else if constexpr (kWeight == 3 || kWeight == 5 || kWeight == 9) {
    return _mm256_add_epi16(_mm256_slli_epi16(v, std::countr_zero(unsigned{kWeight - 1})), v);
  } else if constexpr (kWeight == 7 || kWeight == 15) {
    return _mm256_sub_epi16(_mm256_slli_epi16(v, std::countr_zero(unsigned{kWeight + 1})), v);
  } else if constexpr (std::popcount(unsigned{kWeight}) == 2) {  // 6, 12, 48, ...
    constexpr int kLow = std::countr_zero(unsigned{kWeight});
    constexpr int kHigh = std::countr_zero(unsigned{kWeight} & (unsigned{kWeight} - 1));
    return _mm256_add_epi16(_mm256_slli_epi16(v, kHigh), _mm256_slli_epi16(v, kLow));
  } else {
    return _mm256_mullo_epi16(v, _mm256_set1_epi16(static_cast<short>(kWeight)));
  }
}

// One channel of a band's lanes: their carries along the row and the errors
// of the last steps, as they are and moved one and two lanes on.
struct ChannelLanes {
  __m256i next;
  __m256i after;
  __m256i one_on[kHistory];
  __m256i two_on[kHistory];
  __m256i second[kHistory];  // shares for two rows below, worked out a row early
  __m256i box;               // the sum of one_on over the last five steps
};

// The channels of sixteen colour words (lanes 0-7 in `low_words`, 8-15 in
// `high_words`) as 16-bit lanes.
struct ChannelValues {
  __m256i channel[3];
};

ChannelValues SplitChannels(__m256i low_words, __m256i high_words) {
  // In each 128-bit half: its four words' reds, then greens; and their blues.
  const __m256i red_green =
      _mm256_setr_epi8(0, -1, 4, -1, 8, -1, 12, -1, 1, -1, 5, -1, 9, -1, 13, -1, 0, -1, 4, -1, 8,
                       -1, 12, -1, 1, -1, 5, -1, 9, -1, 13, -1);
  const __m256i blue =
      _mm256_setr_epi8(2, -1, 6, -1, 10, -1, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, -1, 6, -1,
                       10, -1, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m256i low_red_green = _mm256_shuffle_epi8(low_words, red_green);
  const __m256i high_red_green = _mm256_shuffle_epi8(high_words, red_green);
  const __m256i low_blue = _mm256_shuffle_epi8(low_words, blue);
  const __m256i high_blue = _mm256_shuffle_epi8(high_words, blue);
  // Quarters come as lanes 0-3, 8-11, 4-7, 12-15: put them in order.
  return {{_mm256_permute4x64_epi64(_mm256_unpacklo_epi64(low_red_green, high_red_green), 0xD8),
           _mm256_permute4x64_epi64(_mm256_unpackhi_epi64(low_red_green, high_red_green), 0xD8),
           _mm256_permute4x64_epi64(_mm256_unpacklo_epi64(low_blue, high_blue), 0xD8)}};
}

// Rows of eight 32-bit words to columns.
[[gnu::always_inline]] inline void TransposeWords(const __m256i* in, __m256i* out) {
  const __m256i t0 = _mm256_unpacklo_epi32(in[0], in[1]);
  const __m256i t1 = _mm256_unpackhi_epi32(in[0], in[1]);
  const __m256i t2 = _mm256_unpacklo_epi32(in[2], in[3]);
  const __m256i t3 = _mm256_unpackhi_epi32(in[2], in[3]);
  const __m256i t4 = _mm256_unpacklo_epi32(in[4], in[5]);
  const __m256i t5 = _mm256_unpackhi_epi32(in[4], in[5]);
  const __m256i t6 = _mm256_unpacklo_epi32(in[6], in[7]);
  const __m256i t7 = _mm256_unpackhi_epi32(in[6], in[7]);
  const __m256i u0 = _mm256_unpacklo_epi64(t0, t2);
  const __m256i u1 = _mm256_unpackhi_epi64(t0, t2);
  const __m256i u2 = _mm256_unpacklo_epi64(t1, t3);
  const __m256i u3 = _mm256_unpackhi_epi64(t1, t3);
  const __m256i u4 = _mm256_unpacklo_epi64(t4, t6);
  const __m256i u5 = _mm256_unpackhi_epi64(t4, t6);
  const __m256i u6 = _mm256_unpacklo_epi64(t5, t7);
  const __m256i u7 = _mm256_unpackhi_epi64(t5, t7);
  out[0] = _mm256_permute2x128_si256(u0, u4, 0x20);
  out[1] = _mm256_permute2x128_si256(u1, u5, 0x20);
  out[2] = _mm256_permute2x128_si256(u2, u6, 0x20);
  out[3] = _mm256_permute2x128_si256(u3, u7, 0x20);
  out[4] = _mm256_permute2x128_si256(u0, u4, 0x31);
  out[5] = _mm256_permute2x128_si256(u1, u5, 0x31);
  out[6] = _mm256_permute2x128_si256(u2, u6, 0x31);
  out[7] = _mm256_permute2x128_si256(u3, u7, 0x31);
}

// In each 128-bit half, rows of eight 16-bit values to columns: row r's
// values in the low half and row r + 8's in the high become, for each i,
// value i of rows 0-7 in the low half and of rows 8-15 in the high. Its own
// inverse.
[[gnu::always_inline]] inline void TransposeHalves(__m256i* v) {
  __m256i a[kBlock];
  __m256i b[kBlock];
  for (int i = 0; i < kBlock; i += 2) {
    a[i / 2] = _mm256_unpacklo_epi16(v[i], v[i + 1]);
    a[i / 2 + 4] = _mm256_unpackhi_epi16(v[i], v[i + 1]);
  }
  // a[0..3]: rows (0,1) .. (6,7), values 0-3; a[4..7]: values 4-7.
  for (int h = 0; h < 2; ++h) {
    const __m256i* p = a + 4 * h;
    b[4 * h + 0] = _mm256_unpacklo_epi32(p[0], p[1]);
    b[4 * h + 1] = _mm256_unpackhi_epi32(p[0], p[1]);
    b[4 * h + 2] = _mm256_unpacklo_epi32(p[2], p[3]);
    b[4 * h + 3] = _mm256_unpackhi_epi32(p[2], p[3]);
  }
  // b[4h + 0]: rows 0-3, values 4h, 4h + 1; b[4h + 1]: values 4h + 2, 4h + 3;
  // b[4h + 2] and b[4h + 3] the same of rows 4-7.
  for (int h = 0; h < 2; ++h) {
    const __m256i* p = b + 4 * h;
    v[4 * h + 0] = _mm256_unpacklo_epi64(p[0], p[2]);
    v[4 * h + 1] = _mm256_unpackhi_epi64(p[0], p[2]);
    v[4 * h + 2] = _mm256_unpacklo_epi64(p[1], p[3]);
    v[4 * h + 3] = _mm256_unpackhi_epi64(p[1], p[3]);
  }
}

// A band's pixels of colour words: a block's steps of every lane as 16-bit
// channel values, and their levels back into the canvas.
class ColourPixels {
 public:
  static constexpr int kChannels = 3;

  ColourPixels(const Surface& source, Surface& canvas) : source_(source), canvas_(canvas) {}

  int width() const { return source_.width(); }
  int height() const { return source_.height(); }

  // With kInside every lane is known to be on its row throughout the block.
  template <bool kInside>
  void Load(int y0, int rows, int t0, ChannelValues* values) const {
    __m256i by_lane[kLanes];
    for (int r = 0; r < kLanes; ++r) by_lane[r] = LoadLane<kInside>(y0, rows, r, t0);
    __m256i low_words[kBlock];
    __m256i high_words[kBlock];
    TransposeWords(by_lane, low_words);
    TransposeWords(by_lane + kBlock, high_words);
    for (int i = 0; i < kBlock; ++i) values[i] = SplitChannels(low_words[i], high_words[i]);
  }

  template <bool kInside>
  void Store(int y0, int rows, int t0, const ChannelValues* levels) {
    __m256i low_out[kBlock];
    __m256i high_out[kBlock];
    for (int i = 0; i < kBlock; ++i) {
      const __m256i* level = levels[i].channel;
      const __m256i red_green = _mm256_or_si256(level[0], _mm256_slli_epi16(level[1], 8));
      const __m256i low = _mm256_unpacklo_epi16(red_green, level[2]);   // lanes 0-3, 8-11
      const __m256i high = _mm256_unpackhi_epi16(red_green, level[2]);  // lanes 4-7, 12-15
      low_out[i] = _mm256_permute2x128_si256(low, high, 0x20);
      high_out[i] = _mm256_permute2x128_si256(low, high, 0x31);
    }
    __m256i by_lane[kLanes];
    TransposeWords(low_out, by_lane);
    TransposeWords(high_out, by_lane + kBlock);
    for (int r = 0; r < kLanes; ++r) StoreLane<kInside>(y0, rows, r, t0, by_lane[r]);
  }

 private:
  // Lane r's pixels t0 - 3r .. t0 - 3r + 7 of row y0 + r, 0 off the row.
  template <bool kInside>
  __m256i LoadLane(int y0, int rows, int r, int t0) const {
    const int width = source_.width();
    const int x0 = t0 - kLag * r;
    if (!kInside && (r >= rows || x0 + kBlock <= 0 || x0 >= width)) return _mm256_setzero_si256();
    const ColourWord* row = source_.Row(y0 + r).data();
    if (kInside || (x0 >= 0 && x0 + kBlock <= width)) {
      return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x0));
    }
    alignas(32) std::array<ColourWord, kBlock> words{};
    for (int i = 0; i < kBlock; ++i) {
      const int x = x0 + i;
      if (x >= 0 && x < width) words[static_cast<std::size_t>(i)] = row[x];
    }
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(words.data()));
  }

  // Lane r's levels of a block's steps to their pixels of row y0 + r.
  template <bool kInside>
  void StoreLane(int y0, int rows, int r, int t0, __m256i words) {
    const int width = canvas_.width();
    const int x0 = t0 - kLag * r;
    if (!kInside && (r >= rows || x0 + kBlock <= 0 || x0 >= width)) return;
    ColourWord* row = canvas_.Row(y0 + r).data();
    if (kInside || (x0 >= 0 && x0 + kBlock <= width)) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + x0), words);
      return;
    }
    alignas(32) std::array<ColourWord, kBlock> out;
    _mm256_store_si256(reinterpret_cast<__m256i*>(out.data()), words);
    for (int i = 0; i < kBlock; ++i) {
      const int x = x0 + i;
      if (x >= 0 && x < width) row[x] = out[static_cast<std::size_t>(i)];
    }
  }

  const Surface& source_;
  Surface& canvas_;
};

// A band's pixels of a grey plane: the one channel, a byte a pixel.
class GreyPixels {
 public:
  static constexpr int kChannels = 1;
  static constexpr int kFetchAhead = 512;  // bytes of a row read ahead

  GreyPixels(GreyPlane source, MutableGreyPlane canvas) : source_(source), canvas_(canvas) {}

  int width() const { return source_.width(); }
  int height() const { return source_.height(); }

  template <bool kInside>
  void Load(int y0, int rows, int t0, ChannelValues* values) const {
    __m256i v[kBlock];
    for (int r = 0; r < kBlock; ++r) {
      v[r] = _mm256_set_m128i(LoadLane<kInside>(y0, rows, r + kBlock, t0),
                              LoadLane<kInside>(y0, rows, r, t0));
    }
    TransposeHalves(v);
    for (int i = 0; i < kBlock; ++i) values[i].channel[0] = v[i];
  }

  template <bool kInside>
  void Store(int y0, int rows, int t0, const ChannelValues* levels) {
    __m256i v[kBlock];
    for (int i = 0; i < kBlock; ++i) v[i] = levels[i].channel[0];
    TransposeHalves(v);
    for (int r = 0; r < kBlock; ++r) {
      const __m256i bytes = _mm256_packus_epi16(v[r], v[r]);
      StoreLane<kInside>(y0, rows, r, t0, _mm256_castsi256_si128(bytes));
      StoreLane<kInside>(y0, rows, r + kBlock, t0, _mm256_extracti128_si256(bytes, 1));
    }
  }

 private:
  // Lane r's pixels t0 - 3r .. t0 - 3r + 7 of row y0 + r as 16-bit values, 0
  // off the row.
  template <bool kInside>
  __m128i LoadLane(int y0, int rows, int r, int t0) const {
    const int width = source_.width();
    const int x0 = t0 - kLag * r;
    if (!kInside && (r >= rows || x0 + kBlock <= 0 || x0 >= width)) return _mm_setzero_si128();
    const std::uint8_t* row = source_.Row(y0 + r).data();
    if (kInside || (x0 >= 0 && x0 + kBlock <= width)) {
      // Sixteen rows at once are more streams than the processor fetches
      // ahead on its own.
      if (x0 + kFetchAhead < width)
        _mm_prefetch(reinterpret_cast<const char*>(row + x0 + kFetchAhead), _MM_HINT_T0);
      return _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + x0)));
    }
    alignas(16) std::array<std::uint8_t, 16> bytes{};
    for (int i = 0; i < kBlock; ++i) {
      const int x = x0 + i;
      if (x >= 0 && x < width) bytes[static_cast<std::size_t>(i)] = row[x];
    }
    return _mm_cvtepu8_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(bytes.data())));
  }

  // Lane r's levels of a block's steps, in the low eight bytes, to their
  // pixels of row y0 + r.
  template <bool kInside>
  void StoreLane(int y0, int rows, int r, int t0, __m128i bytes) {
    const int width = canvas_.width();
    const int x0 = t0 - kLag * r;
    if (!kInside && (r >= rows || x0 + kBlock <= 0 || x0 >= width)) return;
    std::uint8_t* row = canvas_.Row(y0 + r).data();
    if (kInside || (x0 >= 0 && x0 + kBlock <= width)) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(row + x0), bytes);
      return;
    }
    alignas(16) std::array<std::uint8_t, 16> out;
    _mm_store_si128(reinterpret_cast<__m128i*>(out.data()), bytes);
    for (int i = 0; i < kBlock; ++i) {
      const int x = x0 + i;
      if (x >= 0 && x < width) row[x] = out[static_cast<std::size_t>(i)];
    }
  }

  GreyPlane source_;
  MutableGreyPlane canvas_;
};

template <typename K, typename Pixels>
class BandDiffuser final : public LaneBands {
 public:
  BandDiffuser(Pixels pixels, const LaneRun& run)
      : pixels_(pixels),
        width_(pixels.width()),
        steps_((width_ + kSkew + kBlock - 1) / kBlock * kBlock),
        first_(static_cast<std::size_t>(width_)),
        second_(static_cast<std::size_t>(width_)),
        inflow_(kChannels * static_cast<std::size_t>(steps_), 0),
        last_two_(kChannels * static_cast<std::size_t>(steps_), 0) {
    two_levels_ = true;
    for (int c = 0; c < kChannels; ++c) {
      const LaneLevels& levels = run.channels[static_cast<std::size_t>(c)];
      constants_[c] = ConstantsOf(levels);
      two_levels_ = two_levels_ && levels.top_index == 1 && levels.step == 255;
    }
  }

  void Diffuse(int band, LaneBandLink& link) override {
    const int y0 = band * kLanes;
    std::fill(inflow_.begin(), inflow_.end(), 0);
    const int rows = std::min(kLanes, pixels_.height() - y0);
    if (two_levels_) {
      DiffuseBand<true>(y0, rows, link);
    } else {
      DiffuseBand<false>(y0, rows, link);
    }
  }

 private:
  static constexpr int kChannels = Pixels::kChannels;
  static constexpr int D = K::kDivisor;
  static constexpr int kNext = SameRowWeight<K>(1);
  static constexpr int kAfterNext = SameRowWeight<K>(2);
  // The pixels a band hands over at a time: fewer announcements keep the
  // band below from reading a line the band above is still writing.
  static constexpr int kHandOverPixels = 8 * kBlock;
  static constexpr int kCatchUpPixels = 32 * kBlock;

  // What the band above passed on to this band's first two rows, for its
  // pixels x = begin..end-1: at step t, row y0's pixel t in the low half and
  // row y0 + 1's pixel t - 3 in the high. Needs the hand-over up to pixel
  // end - 1 + kReach. Tap by tap over the span, so that the loops have no
  // branch and go in vectors; the 16-bit sums wrap as the lanes' do.
  void MakeInflow(const std::int16_t* above, int begin, int end) {
    std::int16_t* first = first_.data();
    std::int16_t* second = second_.data();
    for (int c = 0; c < kChannels; ++c) {
      const std::int16_t* one_up = above + LaneHandOverRow(width_, c, false);
      const std::int16_t* two_up = above + LaneHandOverRow(width_, c, true);
      std::fill(first + begin, first + end, std::int16_t{0});
      std::fill(second + begin, second + end, std::int16_t{0});
      for (const Tap& tap : K::kTaps) {
        const auto w = static_cast<std::int16_t>(tap.weight);
        if (tap.dy == 1) {
          for (int x = begin; x < end; ++x) first[x] += w * one_up[x - tap.dx];
        } else if (tap.dy == 2) {
          for (int x = begin; x < end; ++x) {
            first[x] += w * two_up[x - tap.dx];
            second[x] += w * one_up[x - tap.dx];
          }
        }
      }
      std::uint32_t* inflow = inflow_.data() + static_cast<std::size_t>(c) * steps_;
      for (int x = begin; x < end; ++x) {
        inflow[x] |= static_cast<std::uint16_t>(first[x]);
        inflow[x + kLag] |= static_cast<std::uint32_t>(static_cast<std::uint16_t>(second[x])) << 16;
      }
    }
  }

  // The errors of the band's rows 14 and 15 at pixels begin..end-1, for the
  // band below; lane 15 has made pixel x by step x + 45.
  void HandOver(std::int16_t* below, int begin, int end) {
    for (int c = 0; c < kChannels; ++c) {
      const std::uint32_t* last = last_two_.data() + static_cast<std::size_t>(c) * steps_;
      std::int16_t* one_up = below + LaneHandOverRow(width_, c, false);
      std::int16_t* two_up = below + LaneHandOverRow(width_, c, true);
      for (int x = begin; x < end; ++x) {
        two_up[x] = static_cast<std::int16_t>(last[x + kLag * (kLanes - 2)] & 0xFFFF);
        one_up[x] = static_cast<std::int16_t>(last[x + kLag * (kLanes - 1)] >> 16);
      }
    }
  }

  template <bool kTwoLevels>
  void DiffuseBand(int y0, int rows, LaneBandLink& link) {
    alignas(32) std::array<std::int16_t, kLanes> lags;
    for (int r = 0; r < kLanes; ++r)
      lags[static_cast<std::size_t>(r)] = static_cast<std::int16_t>(kLag * r);
    const __m256i lane_x_offset = _mm256_load_si256(reinterpret_cast<const __m256i*>(lags.data()));
    const __m256i lane_is_row =
        _mm256_cmpgt_epi16(_mm256_set1_epi16(static_cast<short>(rows)),
                           _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
    const __m256i width = _mm256_set1_epi16(static_cast<short>(width_));
    const __m256i half = _mm256_set1_epi16(D / 2);
    ChannelLanes lanes[kChannels];
    for (ChannelLanes& l : lanes) {
      l.next = half;
      l.after = _mm256_setzero_si256();
      for (int i = 0; i < kHistory; ++i) {
        l.one_on[i] = l.two_on[i] = l.second[i] = _mm256_setzero_si256();
      }
      l.box = _mm256_setzero_si256();
    }
    int inflow_made = 0;  // pixels of rows y0 and y0 + 1 whose inflow is made
    int above_known = 0;  // pixels the band above is known to have handed over
    int handed_over = 0;
    for (int t0 = 0; t0 < steps_; t0 += kBlock) {
      if (link.above != nullptr && inflow_made < width_) {
        const int end = std::min(t0 + kBlock, width_);
        const int needed = std::min(end + kReach, width_);
        // Caught up, a band waits until the band above is well ahead, so
        // that it does not wait again at every hand-over.
        if (above_known < needed) above_known = link.WaitForAbove(needed + kCatchUpPixels);
        if (inflow_made < end) {
          // All the hand-over known so far at once: a few long spans go in
          // vectors where a block's few pixels would not.
          const int ready = above_known >= width_ ? width_ : above_known - kReach;
          MakeInflow(link.above, inflow_made, ready);
          inflow_made = ready;
        }
      }
      // Eight steps' pixels of every lane, a vector a step and channel.
      ChannelValues values[kBlock];
      ChannelValues levels[kBlock];
      // Most blocks have every lane on its row throughout: no masks there.
      if (rows == kLanes && t0 >= kSkew && t0 + kBlock <= width_) {
        pixels_.template Load<true>(y0, rows, t0, values);
        DecideBlock<true, kTwoLevels>(lanes, t0, values, levels, half, half);
        pixels_.template Store<true>(y0, rows, t0, levels);
      } else {
        pixels_.template Load<false>(y0, rows, t0, values);
        for (int i = 0; i < kBlock; ++i) {
          const int t = t0 + i;
          const __m256i x =
              _mm256_sub_epi16(_mm256_set1_epi16(static_cast<short>(t)), lane_x_offset);
          const __m256i on =
              _mm256_and_si256(_mm256_andnot_si256(_mm256_cmpgt_epi16(_mm256_setzero_si256(), x),
                                                   _mm256_cmpgt_epi16(width, x)),
                               lane_is_row);
          DecideStep<false, kTwoLevels>(lanes, t, values[i], levels[i], on, half);
        }
        pixels_.template Store<false>(y0, rows, t0, levels);
      }
      const int made = std::clamp(t0 + kBlock - kSkew, 0, width_);
      if (made - handed_over >= kHandOverPixels || (made == width_ && handed_over < width_)) {
        HandOver(link.below, handed_over, made);
        handed_over = made;
        link.Publish(made);
      }
    }
  }

  template <bool kAllOn, bool kTwoLevels>
  void DecideBlock(ChannelLanes* lanes, int t0, const ChannelValues* values, ChannelValues* levels,
                   __m256i on, __m256i half) {
    for (int i = 0; i < kBlock; ++i)
      DecideStep<kAllOn, kTwoLevels>(lanes, t0 + i, values[i], levels[i], on, half);
  }

  // Every lane's pixel of step t: its level in each channel.
  template <bool kAllOn, bool kTwoLevels>
  void DecideStep(ChannelLanes* lanes, int t, const ChannelValues& values, ChannelValues& levels,
                  __m256i on, __m256i half) {
    for (int c = 0; c < kChannels; ++c) {
      levels.channel[c] = Decide<kAllOn, kTwoLevels>(lanes[c], c, t, values.channel[c], on, half);
    }
  }

  // One channel's step: the decision of every lane's pixel, its level out.
  // With kAllOn every lane is known to be on its row, and `on` is not read.
  // With kTwoLevels the levels are 0 and 255, the upper nearest from 128 on:
  // a comparison instead of the division, off the chain from pixel to pixel.
  template <bool kAllOn, bool kTwoLevels>
  __m256i Decide(ChannelLanes& l, int c, int t, __m256i value, __m256i on, __m256i half) {
    const ChannelConstants& k = constants_[c];
    const std::uint32_t inflow = inflow_[static_cast<std::size_t>(c) * steps_ + t];
    const __m256i from_above =
        SharesFromAbove(l, t, _mm256_zextsi128_si256(_mm_cvtsi32_si128(static_cast<int>(inflow))));
    const __m256i lifted = _mm256_add_epi16(Times<D>(value), _mm256_set1_epi16(kLift * D));
    const __m256i u = _mm256_add_epi16(_mm256_add_epi16(from_above, lifted), l.next);
    const __m256i q = DivideByDivisor(u);
    const __m256i wanted =
        _mm256_sub_epi16(_mm256_min_epi16(_mm256_max_epi16(q, _mm256_set1_epi16(kLift)),
                                          _mm256_set1_epi16(kLift + 255)),
                         _mm256_set1_epi16(kLift));
    __m256i level;
    if constexpr (kTwoLevels) {
      level = _mm256_and_si256(_mm256_cmpgt_epi16(q, _mm256_set1_epi16(kLift + 127)),
                               _mm256_set1_epi16(255));
    } else {
      const __m256i twice_less =
          _mm256_add_epi16(_mm256_add_epi16(wanted, wanted), k.step_less_one);
      const __m256i index = _mm256_min_epi16(
          _mm256_srl_epi16(
              _mm256_mulhi_epu16(_mm256_sll_epi16(twice_less, k.nearest_pre), k.nearest_multiplier),
              k.nearest_post),
          k.top_index);
      level = _mm256_mullo_epi16(index, k.step);
    }
    __m256i error = _mm256_sub_epi16(wanted, level);
    if constexpr (!kAllOn) error = _mm256_and_si256(error, on);
    // The sums wrap in 16 bits, so their order is free: the error last, the
    // end of the chain.
    const __m256i rest = _mm256_sub_epi16(u, Times<D>(q));
    const __m256i next = _mm256_add_epi16(_mm256_add_epi16(rest, l.after), Times<kNext>(error));
    l.next = kAllOn ? next : _mm256_blendv_epi8(half, next, on);
    l.after = Times<kAfterNext>(error);
    const auto slot = static_cast<std::size_t>(t & (kHistory - 1));
    l.one_on[slot] = OneLaneOn(error);
    if constexpr (kSecondRow == SecondRow::kOwn) l.two_on[slot] = TwoLanesOn(error);
    last_two_[static_cast<std::size_t>(c) * steps_ + t] =
        static_cast<std::uint32_t>(_mm256_extract_epi32(error, 7));
    return level;
  }

  // The shares the rows above pass on to each lane's pixel: tap I's from the
  // error its pixel made back = 3 dy + dx steps ago, one or two lanes up.
  // Taps of one weight are added up first and multiplied once.
  __m256i SharesFromAbove(ChannelLanes& l, int t, __m256i sum) {
    const __m256i first = SharesOfRow<1>(l, t, std::make_index_sequence<kMostWeight>{});
    sum = _mm256_add_epi16(sum, first);
    if constexpr (kSecondRow == SecondRow::kOwn) {
      sum = _mm256_add_epi16(sum, SharesOfRow<2>(l, t, std::make_index_sequence<kMostWeight>{}));
    } else if constexpr (kSecondRow != SecondRow::kNone) {
      // What a lane passes two rows below are shares of the same errors of
      // the lane above it as its own shares from them, taken by the lane
      // below it three steps later.
      const auto slot = [t](int back) {
        return static_cast<std::size_t>((t - back) & (kHistory - 1));
      };
      sum = _mm256_add_epi16(sum, OneLaneOn(l.second[slot(kLag)]));
      if constexpr (kSecondRow == SecondRow::kHalfOfFirst) {
        l.second[slot(0)] = _mm256_srai_epi16(first, 1);
      } else {
        l.box = _mm256_sub_epi16(_mm256_add_epi16(l.box, l.one_on[slot(1)]),
                                 l.one_on[slot(2 * kReach + 2)]);
        l.second[slot(0)] = _mm256_sub_epi16(first, _mm256_slli_epi16(l.box, 1));
      }
    }
    return sum;
  }

  // The weights a row below gets, by dx = -2..2 (0 where none).
  static constexpr std::array<int, 2 * kReach + 1> WeightsOfRow(int dy) {
    std::array<int, 2 * kReach + 1> weights{};
    for (const Tap& tap : K::kTaps) {
      if (tap.dy == dy) weights[static_cast<std::size_t>(tap.dx + kReach)] = tap.weight;
    }
    return weights;
  }
  // How the second row below's weights stand to the first's: Stucki's are
  // half of them, Jarvis-Judice-Ninke's two less each; others have their own.
  enum class SecondRow { kNone, kOwn, kHalfOfFirst, kFirstLessTwo };
  static constexpr SecondRow SecondRowOf() {
    const auto first = WeightsOfRow(1);
    const auto second = WeightsOfRow(2);
    bool none = true;
    bool half = true;
    bool less_two = true;
    for (std::size_t i = 0; i < first.size(); ++i) {
      none = none && second[i] == 0;
      half = half && first[i] % 2 == 0 && second[i] * 2 == first[i];
      less_two = less_two && first[i] > 2 && second[i] == first[i] - 2;
    }
    if (none) return SecondRow::kNone;
    if (half) return SecondRow::kHalfOfFirst;
    if (less_two) return SecondRow::kFirstLessTwo;
    return SecondRow::kOwn;
  }
  static constexpr SecondRow kSecondRow = SecondRowOf();

  static constexpr int kMostWeight = 8;
  static constexpr bool HasTapOfWeight(int dy, int weight) {
    for (const Tap& tap : K::kTaps) {
      if (tap.dy == dy && tap.weight == weight) return true;
    }
    return false;
  }
  static constexpr bool WeightsWithin(int most) {
    for (const Tap& tap : K::kTaps) {
      if (tap.weight < 1 || tap.weight > most) return false;
    }
    return true;
  }
  static_assert(WeightsWithin(kMostWeight));

  template <int kDy, std::size_t... I>
  static __m256i SharesOfRow(const ChannelLanes& l, int t, std::index_sequence<I...>) {
    __m256i sum = _mm256_setzero_si256();
    ((sum = AddSharesOfWeight<kDy, static_cast<int>(I) + 1>(l, t, sum)), ...);
    return sum;
  }

  template <int kDy, int kWeight>
  static __m256i AddSharesOfWeight(const ChannelLanes& l, int t, __m256i sum) {
    if constexpr (HasTapOfWeight(kDy, kWeight)) {
      __m256i errors = _mm256_setzero_si256();
      ForEachTapOfWeight<kDy, kWeight>(l, t, errors, std::make_index_sequence<K::kTaps.size()>{});
      return _mm256_add_epi16(sum, Times<kWeight>(errors));
    } else {
      return sum;
    }
  }
  template <int kDy, int kWeight, std::size_t... I>
  static void ForEachTapOfWeight(const ChannelLanes& l, int t, __m256i& errors,
                                 std::index_sequence<I...>) {
    ((errors = AddErrorOf<K::kTaps[I], kDy, kWeight>(l, t, errors)), ...);
  }
  template <Tap kTap, int kDy, int kWeight>
  static __m256i AddErrorOf(const ChannelLanes& l, int t, __m256i errors) {
    if constexpr (kTap.dy != kDy || kTap.weight != kWeight) {
      return errors;
    } else {
      constexpr int kBack = kLag * kTap.dy + kTap.dx;
      const auto slot = static_cast<std::size_t>((t - kBack) & (kHistory - 1));
      return _mm256_add_epi16(errors, kTap.dy == 1 ? l.one_on[slot] : l.two_on[slot]);
    }
  }

  static __m256i DivideByDivisor(__m256i u) {
    if constexpr ((D & (D - 1)) == 0) {
      return _mm256_srli_epi16(u, std::countr_zero(static_cast<unsigned>(D)));
    } else {
      // Found and checked when compiled.
      constexpr LaneDivision kBy = *FindLaneDivision(D, 3 * 256 * D - 1);
      static_assert(kBy.pre == 0);
      return _mm256_srli_epi16(
          _mm256_mulhi_epu16(u, _mm256_set1_epi16(static_cast<short>(kBy.multiplier))), kBy.post);
    }
  }

  // A channel's level constants, broadcast once.
  struct ChannelConstants {
    __m256i step_less_one;
    __m256i step;
    __m256i top_index;
    __m256i nearest_multiplier;
    __m128i nearest_pre;
    __m128i nearest_post;
  };

  static ChannelConstants ConstantsOf(const LaneLevels& levels) {
    return {_mm256_set1_epi16(static_cast<short>(levels.step - 1)),
            _mm256_set1_epi16(static_cast<short>(levels.step)),
            _mm256_set1_epi16(static_cast<short>(levels.top_index)),
            _mm256_set1_epi16(static_cast<short>(levels.nearest.multiplier)),
            _mm_cvtsi32_si128(levels.nearest.pre),
            _mm_cvtsi32_si128(levels.nearest.post)};
  }

  Pixels pixels_;
  int width_;
  int steps_;
  ChannelConstants constants_[kChannels];
  bool two_levels_;                      // every channel's levels 0 and 255
  std::vector<std::int16_t> first_;      // what rows y0 - 1 and y0 - 2 pass to row y0
  std::vector<std::int16_t> second_;     // and row y0 - 1 to row y0 + 1
  std::vector<std::uint32_t> inflow_;    // by channel and step
  std::vector<std::uint32_t> last_two_;  // lanes 14 and 15's errors, by channel and step
};

}  // namespace

namespace {

template <typename Pixels>
std::unique_ptr<LaneBands> MakeBands(Pixels pixels, DiffusionKernel kernel, const LaneRun& run) {
  using namespace kernels;
  switch (kernel) {
    case DiffusionKernel::kFloydSteinberg:
      return std::make_unique<BandDiffuser<FloydSteinberg, Pixels>>(pixels, run);
    case DiffusionKernel::kJarvisJudiceNinke:
      return std::make_unique<BandDiffuser<JarvisJudiceNinke, Pixels>>(pixels, run);
    case DiffusionKernel::kStucki:
      return std::make_unique<BandDiffuser<Stucki, Pixels>>(pixels, run);
    case DiffusionKernel::kAtkinson:
      return std::make_unique<BandDiffuser<Atkinson, Pixels>>(pixels, run);
    case DiffusionKernel::kBurkes:
      return std::make_unique<BandDiffuser<Burkes, Pixels>>(pixels, run);
    case DiffusionKernel::kSierra:
      return std::make_unique<BandDiffuser<Sierra, Pixels>>(pixels, run);
    case DiffusionKernel::kSierraLite:
      break;
  }
  return std::make_unique<BandDiffuser<SierraLite, Pixels>>(pixels, run);
}

}  // namespace

std::unique_ptr<LaneBands> MakeLaneBandsAvx2(const Surface& source, Surface& canvas,
                                             DiffusionKernel kernel, const LaneRun& run) {
  return MakeBands(ColourPixels(source, canvas), kernel, run);
}

std::unique_ptr<LaneBands> MakeGreyLaneBandsAvx2(GreyPlane source, MutableGreyPlane canvas,
                                                 DiffusionKernel kernel, const LaneRun& run) {
  return MakeBands(GreyPixels(source, canvas), kernel, run);
}

}  // namespace tramelle::detail
