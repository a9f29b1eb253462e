#include "dither/tiled.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TRAMELLE_X86 1
#endif

#include "app/control_ids.h"
#include "app/utf.h"
#include "matrix/generators.h"
#include "matrix/number_field.h"
#include "surface/grey.h"

namespace tramelle {
namespace {

constexpr int kThresholdScale = 255;

Status RenderWithStore(Program& program) {
  if (Status s = DitherTiled(program); !s.ok()) return s;
  program.controls.RequestRepaint();
  return Status::Ok();
}

template <int N>
Status RunClusterDot(Program& program, const RankTable<N>& table) {
  if (Status s = CheckLevelBoxes(program.controls); !s.ok()) return s;
  program.MatrixHeight = N;
  program.MatrixWidth = N;
  CopyRankTable<N>(table, program.IndexMatrix);
  NormalizeMatrix(program.IndexMatrix, program.ThresholdMatrix, N, N, kThresholdScale);
  return RenderWithStore(program);
}

Status RefuseRandomMatrixSize(const std::u16string& text) {
  const std::string shown = ToUtf8(text);
  return Status::Refused(
      "matrix size box (4003) holds \"" + shown +
          "\": the random matrix (Ordered) needs a size from 1 to 64",
      "正方行列サイズ「" + shown + "」は使えません。Ordered(ランダム行列)のサイズは1～64で指定してください。");
}

}  // namespace

void RenderTiled(const Surface& source, Surface& canvas, const ColourCuts& cuts,
                 const TiledMatrix& matrix, GreyOption grey, int threads) {
  detail::RenderTiledWith(detail::FastestTiledKernel(), source, canvas, cuts, matrix, grey, threads);
}

Status DitherTiled(Program& program) {
  if (Status s = ReadLevelCounts(program.controls, program.LevelCounts); !s.ok()) return s;
  const ChannelCounts& counts = program.LevelCounts;
  const ColourCuts cuts{CutTable(counts.red), CutTable(counts.green), CutTable(counts.blue)};
  RenderTiled(program.SourceSurface, program.CanvasSurface, cuts,
              {program.ThresholdMatrix, program.MatrixWidth, program.MatrixHeight},
              {program.GreyMode != 0, program.GreenEmphasis});
  return Status::Ok();
}

Status RunOrderedDither(Program& program) {
  if (Status s = CheckLevelBoxes(program.controls); !s.ok()) return s;
  const int size = RoundMatrixSize(ParseNumberField(ReadBox(program.controls, kMatrixSizeBox)));
  program.MatrixWidth = size;
  program.MatrixHeight = size;
  BuildIndexMatrix(program.IndexMatrix, program.MatrixWidth, program.BayerBuffers);
  NormalizeMatrix(program.IndexMatrix, program.ThresholdMatrix, program.MatrixWidth,
                  program.MatrixHeight, kThresholdScale);
  return RenderWithStore(program);
}

Status RunMonochromeDither(Program& program) {
  if (Status s = CheckLevelBoxes(program.controls); !s.ok()) return s;
  program.GreenEmphasis = program.controls.IsGreenEmphasisOn() ? 1 : 0;
  program.GreyMode = 1;
  Status status = RunOrderedDither(program);
  program.GreyMode = 0;
  return status;
}

Status RunClusterDot4(Program& program) { return RunClusterDot<4>(program, kClusterDotMatrix4); }

Status RunClusterDot8(Program& program) { return RunClusterDot<8>(program, kClusterDotMatrix8); }

Status RunRandomMatrixDither(Program& program) {
  const std::u16string size_text = ReadBox(program.controls, kMatrixSizeBox);
  const int size = ParseNumberField(size_text);
  if (!IsValidMatrixExtent(size)) return RefuseRandomMatrixSize(size_text);
  if (Status s = CheckLevelBoxes(program.controls); !s.ok()) return s;
  program.MatrixHeight = size;
  program.MatrixWidth = size;
  FillRandomMatrix(program.ThresholdMatrix, size, size, kThresholdScale, 5, 5, 7, program.Random);
  return RenderWithStore(program);
}

namespace detail {
namespace {

// The three cut bytes of a threshold in one word, laid out like the colour
// word they decide: red cut in bits 0-7, green in 8-15, blue in 16-23.
std::uint32_t CutWord(const ColourCuts& cuts, int threshold) {
  return static_cast<std::uint32_t>(cuts.red.cut(threshold)) |
         static_cast<std::uint32_t>(cuts.green.cut(threshold)) << 8 |
         static_cast<std::uint32_t>(cuts.blue.cut(threshold)) << 16;
}

// The cut words of every matrix row, each row repeated out to `period`
// pixels: a multiple of the matrix width and, where that stays short, of 16,
// so that runs of 16 pixels line up with the period; and long enough that a
// row is mostly whole periods.
class CutPattern {
 public:
  CutPattern(const ColourCuts& cuts, const TiledMatrix& matrix)
      : period_(Period(matrix.width)), rows_(matrix.height), words_(period_ * Extent(rows_)) {
    std::array<std::uint32_t, 256> by_threshold;
    for (int t = 0; t < 256; ++t) by_threshold[Extent(t)] = CutWord(cuts, t);
    const std::size_t width = Extent(matrix.width);
    for (int j = 0; j < rows_; ++j) {
      std::uint32_t* row = words_.data() + Extent(j) * period_;
      for (int i = 0; i < matrix.width; ++i) {
        row[Extent(i)] = by_threshold[Extent(matrix.thresholds[CellIndex(i, j)])];
      }
      for (std::size_t i = width; i < period_; ++i) row[i] = row[i - width];
    }
  }

  std::size_t period() const { return period_; }
  // The cut words of picture row y, from x = 0.
  const std::uint32_t* Row(int y) const { return words_.data() + Extent(y % rows_) * period_; }

 private:
  static std::size_t Extent(int n) { return static_cast<std::size_t>(n); }
  static std::size_t Period(int width) {
    const std::size_t w = Extent(width);
    const std::size_t aligned = std::lcm(w, std::size_t{16});
    if (aligned <= 256) return (63 + aligned) / aligned * aligned;
    return (255 + w) / w * w;
  }

  std::size_t period_;
  int rows_;
  std::vector<std::uint32_t> words_;
};

bool ThresholdsFitInAByte(const TiledMatrix& matrix) {
  for (int i = 0; i < matrix.width; ++i) {
    for (int j = 0; j < matrix.height; ++j) {
      const std::int32_t t = matrix.thresholds[CellIndex(i, j)];
      if (t < 0 || t > 255) return false;
    }
  }
  return true;
}

// Everything a band of rows needs; shared read-only by all threads.
struct TiledRun {
  const Surface& source;
  Surface& canvas;
  const ColourCuts& cuts;
  const CutPattern& pattern;
  GreyOption grey;
};

template <bool kGrey>
void RenderRowsPortable(const TiledRun& run, int first_row, int end_row) {
  // Local copies: the compiler need not reload them after every store.
  const CutTable red = run.cuts.red;
  const CutTable green = run.cuts.green;
  const CutTable blue = run.cuts.blue;
  const int green_emphasis = run.grey.green_emphasis;
  const std::size_t period = run.pattern.period();
  for (int y = first_row; y < end_row; ++y) {
    const std::uint32_t* cuts = run.pattern.Row(y);
    const auto in = run.source.Row(y);
    auto out = run.canvas.Row(y);
    std::size_t i = 0;
    for (std::size_t x = 0; x < in.size(); ++x) {
      const ColourWord c = in[x];
      int r = RedOf(c);
      int g = GreenOf(c);
      int b = BlueOf(c);
      if constexpr (kGrey) r = g = b = GreyLevel(c, green_emphasis);
      const std::uint32_t cut = cuts[i];
      out[x] = PackColour(red.DecideAtCut(r, static_cast<std::uint8_t>(cut)),
                          green.DecideAtCut(g, static_cast<std::uint8_t>(cut >> 8)),
                          blue.DecideAtCut(b, static_cast<std::uint8_t>(cut >> 16)));
      if (++i == period) i = 0;
    }
  }
}

// Thresholds outside 0..255 have no cut byte; such a matrix is decided with
// the channel tables, pixel by pixel.
void RenderTiledByTables(const Surface& source, Surface& canvas, const ColourCuts& cuts,
                         const TiledMatrix& matrix, GreyOption grey) {
  const ColourTables tables{ChannelTable(cuts.red.level_count()),
                            ChannelTable(cuts.green.level_count()),
                            ChannelTable(cuts.blue.level_count())};
  for (int y = 0; y < source.height(); ++y) {
    const auto in = source.Row(y);
    auto out = canvas.Row(y);
    for (std::size_t x = 0; x < in.size(); ++x) {
      const ColourWord c = in[x];
      int red = RedOf(c);
      int green = GreenOf(c);
      int blue = BlueOf(c);
      if (grey.enabled) red = green = blue = GreyLevel(c, grey.green_emphasis);
      const int t = matrix.thresholds[CellIndex(static_cast<int>(x % static_cast<std::size_t>(matrix.width)),
                                                y % matrix.height)];
      out[x] = PackColour(tables.red.Decide(red, t), tables.green.Decide(green, t),
                          tables.blue.Decide(blue, t));
    }
  }
}

#if TRAMELLE_X86

#define TRAMELLE_AVX512_VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// The grey formulas' divisions as the high half of a 16-bit multiply:
// sum / d == (sum * m) >> 16, m = ceil(2^16 / d), for every sum the formula
// can form (r + g + b up to 765; 6r + 8g + b up to 3825).
struct GreyDivision {
  std::uint32_t divisor;
  std::uint32_t largest_sum;
  std::uint32_t multiplier;
};
inline constexpr GreyDivision kEqualWeightDivision{3, 3 * 255, 21846};
inline constexpr GreyDivision kGreenEmphasisDivision{15, 15 * 255, 4370};

constexpr bool IsExact(const GreyDivision& d) {
  for (std::uint32_t sum = 0; sum <= d.largest_sum; ++sum) {
    if ((sum * d.multiplier) >> 16 != sum / d.divisor) return false;
  }
  return d.multiplier < (1u << 16);
}
static_assert(IsExact(kEqualWeightDivision));
static_assert(IsExact(kGreenEmphasisDivision));

// Byte k of every colour word belongs to channel k: red, green, blue, unused.
constexpr __mmask64 kRedBytes = 0x1111111111111111ull;
constexpr __mmask64 kGreenBytes = kRedBytes << 1;
constexpr __mmask64 kBlueBytes = kRedBytes << 2;
constexpr __mmask64 kColourBytes = kRedBytes | kGreenBytes | kBlueBytes;

std::uint32_t ChannelWord(int red, int green, int blue) {
  return static_cast<std::uint32_t>(PackColour(red, green, blue));
}

// Channels with the same level count share one offset table, and with it
// the permutes that read it.
struct ChannelGroup {
  const CutTable* table;
  __mmask64 bytes;  // the bytes of the channels that use it
};

struct ChannelGroups {
  explicit ChannelGroups(const ColourCuts& cuts) {
    const CutTable* channels[3] = {&cuts.red, &cuts.green, &cuts.blue};
    const __mmask64 bytes[3] = {kRedBytes, kGreenBytes, kBlueBytes};
    for (int c = 0; c < 3; ++c) {
      ChannelGroup* same = std::find_if(groups, groups + count, [&](const ChannelGroup& g) {
        return g.table->level_count() == channels[c]->level_count();
      });
      if (same == groups + count) groups[count++] = {channels[c], 0};
      same->bytes |= bytes[c];
    }
  }
  ChannelGroup groups[3];
  int count = 0;
};

// The registers of a run: each group's 256 offsets as four 64-byte quarters,
// and the per-channel bias and step in colour-word layout.
template <int kGroups>
struct Avx512Tables {
  TRAMELLE_AVX512_VBMI Avx512Tables(const TiledRun& run, const ChannelGroups& channels) {
    for (int g = 0; g < kGroups; ++g) {
      const std::uint8_t* table = channels.groups[g].table->offsets().data();
      for (int q = 0; q < 4; ++q) offsets[g][q] = _mm512_loadu_si512(table + 64 * q);
      bytes[g] = channels.groups[g].bytes;
    }
    const ColourCuts& cuts = run.cuts;
    bias = _mm512_set1_epi32(static_cast<int>(ChannelWord(cuts.red.bias(), cuts.green.bias(), cuts.blue.bias())));
    step = _mm512_set1_epi32(static_cast<int>(ChannelWord(cuts.red.step(), cuts.green.step(), cuts.blue.step())));
    const bool green_emphasis = run.grey.green_emphasis != 0;
    const GreyDivision& division = green_emphasis ? kGreenEmphasisDivision : kEqualWeightDivision;
    grey_weights = _mm512_set1_epi32(static_cast<int>(green_emphasis ? ChannelWord(6, 8, 1) : ChannelWord(1, 1, 1)));
    grey_multiplier = _mm512_set1_epi32(static_cast<int>(division.multiplier));
    grey_spread = _mm512_loadu_si512(kGreySpread.data());
  }

  // Byte 0 of every word into bytes 0-2, byte 3 cleared (shuffles index
  // within each 16 bytes).
  static constexpr std::array<std::int8_t, 64> kGreySpread = [] {
    std::array<std::int8_t, 64> spread{};
    for (std::size_t b = 0; b < spread.size(); ++b) {
      spread[b] = static_cast<std::int8_t>(b % 4 == 3 ? -1 : b % 16 / 4 * 4);
    }
    return spread;
  }();

  __m512i offsets[kGroups][4];
  __mmask64 bytes[kGroups];
  __m512i bias, step;
  __m512i grey_weights, grey_multiplier, grey_spread;
};

// Sixteen colour words to their grey words (g, g, g, 0).
template <int kGroups>
TRAMELLE_AVX512_VBMI inline __m512i GreyWords(__m512i pixels, const Avx512Tables<kGroups>& t) {
  // maddubs pairs red with green and blue with the empty byte; madd adds the
  // pairs into one weighted sum per word, below 2^16.
  const __m512i pairs = _mm512_maddubs_epi16(pixels, t.grey_weights);
  const __m512i sums = _mm512_madd_epi16(pairs, _mm512_set1_epi16(1));
  const __m512i grey = _mm512_mulhi_epu16(sums, t.grey_multiplier);
  return _mm512_shuffle_epi8(grey, t.grey_spread);
}

// Sixteen pixels decided against their sixteen cut words; byte 3 comes out 0.
template <int kGroups>
TRAMELLE_AVX512_VBMI inline __m512i DecideWords(__m512i pixels, __m512i cuts,
                                                const Avx512Tables<kGroups>& t) {
  // offset(v) for each byte from its channel's table. A permute reads 128
  // entries (index bits 0-6), so each table takes two, one for v below 128
  // and one from 128, and the sign bit of v picks between them. A second
  // table replaces the first in its own channels' bytes only.
  const __mmask64 high = _mm512_movepi8_mask(pixels);
  __m512i offset = _mm512_mask_blend_epi8(
      high, _mm512_permutex2var_epi8(t.offsets[0][0], pixels, t.offsets[0][1]),
      _mm512_permutex2var_epi8(t.offsets[0][2], pixels, t.offsets[0][3]));
  for (int g = 1; g < kGroups; ++g) {
    const __m512i group_offset = _mm512_mask_blend_epi8(
        high, _mm512_permutex2var_epi8(t.offsets[g][0], pixels, t.offsets[g][1]),
        _mm512_permutex2var_epi8(t.offsets[g][2], pixels, t.offsets[g][3]));
    offset = _mm512_mask_blend_epi8(t.bytes[g], offset, group_offset);
  }
  // v - offset(v) + bias is the lower level; the step is added where
  // offset(v) >= cut(T). Byte 3 is cleared here and bias and step are 0 there.
  const __m512i lower = _mm512_add_epi8(_mm512_maskz_sub_epi8(kColourBytes, pixels, offset), t.bias);
  const __mmask64 upper = _mm512_cmpge_epu8_mask(offset, cuts);
  return _mm512_mask_add_epi8(lower, upper, lower, t.step);
}

// Decides n pixels against the n cut words from `cuts`: whole runs of 16,
// then the rest under a mask.
template <int kGroups, bool kGrey>
TRAMELLE_AVX512_VBMI inline void DecideSpan(const ColourWord* in, ColourWord* out,
                                            const std::uint32_t* cuts, std::size_t n,
                                            const Avx512Tables<kGroups>& t) {
  std::size_t k = 0;
  for (; k + 16 <= n; k += 16) {
    __m512i pixels = _mm512_loadu_si512(in + k);
    if constexpr (kGrey) pixels = GreyWords(pixels, t);
    _mm512_storeu_si512(out + k, DecideWords(pixels, _mm512_loadu_si512(cuts + k), t));
  }
  if (k == n) return;
  const __mmask16 lanes = static_cast<__mmask16>((1u << (n - k)) - 1);
  __m512i pixels = _mm512_maskz_loadu_epi32(lanes, in + k);
  if constexpr (kGrey) pixels = GreyWords(pixels, t);
  const __m512i cut_words = _mm512_maskz_loadu_epi32(lanes, cuts + k);
  _mm512_mask_storeu_epi32(out + k, lanes, DecideWords(pixels, cut_words, t));
}

template <int kGroups, bool kGrey>
TRAMELLE_AVX512_VBMI void RenderRowsAvx512(const TiledRun& run, int first_row, int end_row) {
  const Avx512Tables<kGroups> t(run, ChannelGroups(run.cuts));
  const std::size_t period = run.pattern.period();
  for (int y = first_row; y < end_row; ++y) {
    const std::uint32_t* cuts = run.pattern.Row(y);
    const auto in = run.source.Row(y);
    ColourWord* out = run.canvas.Row(y).data();
    // Every period starts at offset 0 of the matrix row.
    for (std::size_t x = 0; x < in.size(); x += period) {
      DecideSpan<kGroups, kGrey>(in.data() + x, out + x, cuts, std::min(period, in.size() - x), t);
    }
  }
}

using RowRenderer = void (*)(const TiledRun&, int, int);

RowRenderer Avx512RowRenderer(const TiledRun& run) {
  constexpr RowRenderer kByGroups[3][2] = {
      {RenderRowsAvx512<1, false>, RenderRowsAvx512<1, true>},
      {RenderRowsAvx512<2, false>, RenderRowsAvx512<2, true>},
      {RenderRowsAvx512<3, false>, RenderRowsAvx512<3, true>},
  };
  return kByGroups[ChannelGroups(run.cuts).count - 1][run.grey.enabled ? 1 : 0];
}

#define TRAMELLE_AVX2 __attribute__((target("avx2")))

// The same decision eight pixels at a time with AVX2, which has no byte
// permute across 256 entries: each channel's offsets are gathered as words,
// pre-shifted to the channel's byte.
struct Avx2Tables {
  explicit Avx2Tables(const TiledRun& run) {
    const CutTable* channels[3] = {&run.cuts.red, &run.cuts.green, &run.cuts.blue};
    for (int c = 0; c < 3; ++c) {
      for (int v = 0; v < 256; ++v) {
        offsets[c][static_cast<std::size_t>(v)] = static_cast<std::int32_t>(
            static_cast<std::uint32_t>(channels[c]->offset(v)) << (8 * c));
      }
    }
    const ColourCuts& cuts = run.cuts;
    bias = ChannelWord(cuts.red.bias(), cuts.green.bias(), cuts.blue.bias());
    step = ChannelWord(cuts.red.step(), cuts.green.step(), cuts.blue.step());
    const bool green_emphasis = run.grey.green_emphasis != 0;
    grey_weights = green_emphasis ? ChannelWord(6, 8, 1) : ChannelWord(1, 1, 1);
    grey_multiplier = (green_emphasis ? kGreenEmphasisDivision : kEqualWeightDivision).multiplier;
  }

  std::array<std::array<std::int32_t, 256>, 3> offsets;
  std::uint32_t bias, step, grey_weights, grey_multiplier;
};

// The registers of an AVX2 run.
struct Avx2Registers {
  TRAMELLE_AVX2 explicit Avx2Registers(const Avx2Tables& t)
      : offsets{t.offsets[0].data(), t.offsets[1].data(), t.offsets[2].data()},
        bias(_mm256_set1_epi32(static_cast<int>(t.bias))),
        step(_mm256_set1_epi32(static_cast<int>(t.step))),
        grey_weights(_mm256_set1_epi32(static_cast<int>(t.grey_weights))),
        grey_multiplier(_mm256_set1_epi32(static_cast<int>(t.grey_multiplier))),
        grey_spread(_mm256_setr_epi8(0, 0, 0, -1, 4, 4, 4, -1, 8, 8, 8, -1, 12, 12, 12, -1, 0, 0, 0,
                                     -1, 4, 4, 4, -1, 8, 8, 8, -1, 12, 12, 12, -1)) {}

  const std::int32_t* offsets[3];
  __m256i bias, step, grey_weights, grey_multiplier, grey_spread;
};

// Eight pixels decided against their eight cut words; byte 3 comes out 0.
template <bool kGrey>
TRAMELLE_AVX2 inline __m256i DecideWordsAvx2(__m256i pixels, __m256i cuts, const Avx2Registers& r) {
  if constexpr (kGrey) {
    const __m256i pairs = _mm256_maddubs_epi16(pixels, r.grey_weights);
    const __m256i sums = _mm256_madd_epi16(pairs, _mm256_set1_epi16(1));
    pixels = _mm256_shuffle_epi8(_mm256_mulhi_epu16(sums, r.grey_multiplier), r.grey_spread);
  } else {
    pixels = _mm256_and_si256(pixels, _mm256_set1_epi32(0x00FFFFFF));
  }
  const __m256i byte = _mm256_set1_epi32(0xFF);
  const __m256i red = _mm256_and_si256(pixels, byte);
  const __m256i green = _mm256_and_si256(_mm256_srli_epi32(pixels, 8), byte);
  const __m256i blue = _mm256_srli_epi32(pixels, 16);
  const __m256i offset = _mm256_or_si256(_mm256_or_si256(_mm256_i32gather_epi32(r.offsets[0], red, 4),
                                                         _mm256_i32gather_epi32(r.offsets[1], green, 4)),
                                         _mm256_i32gather_epi32(r.offsets[2], blue, 4));
  const __m256i lower = _mm256_add_epi8(_mm256_sub_epi8(pixels, offset), r.bias);
  // offset >= cut, bytewise unsigned: max(offset, cut) == offset.
  const __m256i upper = _mm256_cmpeq_epi8(_mm256_max_epu8(offset, cuts), offset);
  return _mm256_add_epi8(lower, _mm256_and_si256(upper, r.step));
}

template <bool kGrey>
TRAMELLE_AVX2 void RenderRowsAvx2(const TiledRun& run, int first_row, int end_row) {
  const Avx2Tables tables(run);
  const Avx2Registers r(tables);
  const std::size_t period = run.pattern.period();
  for (int y = first_row; y < end_row; ++y) {
    const std::uint32_t* cuts = run.pattern.Row(y);
    const auto in = run.source.Row(y);
    ColourWord* out = run.canvas.Row(y).data();
    for (std::size_t x = 0; x < in.size(); x += period) {
      const std::size_t n = std::min(period, in.size() - x);
      std::size_t k = 0;
      for (; k + 8 <= n; k += 8) {
        const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in.data() + x + k));
        const __m256i cut_words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cuts + k));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x + k),
                            DecideWordsAvx2<kGrey>(pixels, cut_words, r));
      }
      if (k == n) continue;
      // The rest through a buffer of eight, so that nothing past the row is read or written.
      alignas(32) std::array<ColourWord, 8> pixels{};
      alignas(32) std::array<std::uint32_t, 8> cut_words{};
      std::copy(in.data() + x + k, in.data() + x + n, pixels.begin());
      std::copy(cuts + k, cuts + n, cut_words.begin());
      const __m256i decided = DecideWordsAvx2<kGrey>(
          _mm256_load_si256(reinterpret_cast<const __m256i*>(pixels.data())),
          _mm256_load_si256(reinterpret_cast<const __m256i*>(cut_words.data())), r);
      _mm256_store_si256(reinterpret_cast<__m256i*>(pixels.data()), decided);
      std::copy(pixels.begin(), pixels.begin() + static_cast<std::ptrdiff_t>(n - k), out + x + k);
    }
  }
}

#endif  // TRAMELLE_X86

}  // namespace

bool IsKernelAvailable(TiledKernel kernel) {
  switch (kernel) {
    case TiledKernel::kPortable:
      return true;
    case TiledKernel::kAvx2:
#if TRAMELLE_X86
      return __builtin_cpu_supports("avx2");
#else
      return false;
#endif
    case TiledKernel::kAvx512Vbmi:
#if TRAMELLE_X86
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("avx512vbmi");
#else
      return false;
#endif
  }
  return false;
}

TiledKernel FastestTiledKernel() {
  static const TiledKernel fastest = [] {
    for (TiledKernel kernel : {TiledKernel::kAvx512Vbmi, TiledKernel::kAvx2}) {
      if (IsKernelAvailable(kernel)) return kernel;
    }
    return TiledKernel::kPortable;
  }();
  return fastest;
}

void RenderTiledWith(TiledKernel kernel, const Surface& source, Surface& canvas,
                     const ColourCuts& cuts, const TiledMatrix& matrix, GreyOption grey,
                     int threads) {
  assert(source.SameSize(canvas));
  assert(IsValidMatrixExtent(matrix.width) && IsValidMatrixExtent(matrix.height));
  assert(IsKernelAvailable(kernel));
  if (!ThresholdsFitInAByte(matrix)) return RenderTiledByTables(source, canvas, cuts, matrix, grey);

  const CutPattern pattern(cuts, matrix);
  const TiledRun run{source, canvas, cuts, pattern, grey};
  void (*render_rows)(const TiledRun&, int, int) =
      grey.enabled ? RenderRowsPortable<true> : RenderRowsPortable<false>;
#if TRAMELLE_X86
  if (kernel == TiledKernel::kAvx512Vbmi) render_rows = Avx512RowRenderer(run);
  if (kernel == TiledKernel::kAvx2) render_rows = grey.enabled ? RenderRowsAvx2<true> : RenderRowsAvx2<false>;
#endif
  const int bands = BandCount(source.pixel_count(), source.height(), threads);
  RenderInBands(source.height(), bands,
                [&](int first_row, int end_row) { render_rows(run, first_row, end_row); });
}

}  // namespace detail
}  // namespace tramelle
