#include "dither/row_decider.h"

#include <algorithm>
#include <cassert>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TRAMELLE_ROW_X86 1
#endif

namespace tramelle::detail {
namespace {

using Channel = RowDecider::Channel;

Channel ChannelOf(const ChannelTable& table) {
  Channel channel{};
  channel.step = (table.upper(0) - table.lower(0)) & 0xFF;
  channel.bias = channel.step == 255 ? 0 : 128;
  for (int v = 0; v < 256; ++v) {
    const auto i = static_cast<std::size_t>(v);
    channel.offset[i] = static_cast<std::uint8_t>(v - table.lower(v) + channel.bias);
  }
  for (int t = 0; t < 256; ++t) {
    // ceil(T * s / 255)
    const int cut = (t * channel.step + 254) / 255;
    channel.cut[static_cast<std::size_t>(t)] = static_cast<std::uint8_t>(cut + channel.bias);
  }
  return channel;
}

bool SameDecisions(const Channel& a, const Channel& b) {
  return a.offset == b.offset && a.cut == b.cut && a.step == b.step && a.bias == b.bias;
}

std::uint32_t DecideChannel(const Channel& channel, std::uint32_t v, std::uint32_t cut) {
  const std::uint32_t offset = channel.offset[v];
  // A mask rather than a branch: dithering makes the choice unpredictable.
  const std::uint32_t upper = 0u - static_cast<std::uint32_t>(offset >= cut);
  return (v - offset + static_cast<std::uint32_t>(channel.bias) +
          (static_cast<std::uint32_t>(channel.step) & upper)) &
         0xFFu;
}

ColourWord DecideWord(const std::array<Channel, 3>& channels, ColourWord c, std::uint32_t cuts) {
  return DecideChannel(channels[0], c & 0xFFu, cuts & 0xFFu) |
         DecideChannel(channels[1], (c >> 8) & 0xFFu, (cuts >> 8) & 0xFFu) << 8 |
         DecideChannel(channels[2], (c >> 16) & 0xFFu, (cuts >> 16) & 0xFFu) << 16;
}

void DecideByCutsPortable(const RowDecider& decider, const ColourWord* in,
                          const std::uint32_t* cut_words, ColourWord* out, std::size_t n) {
  const auto& channels = decider.channels();
  for (std::size_t x = 0; x < n; ++x) out[x] = DecideWord(channels, in[x], cut_words[x]);
}

void DecideByThresholdsPortable(const RowDecider& decider, const ColourWord* in,
                                const std::uint8_t* thresholds, ColourWord* out, std::size_t n) {
  const auto& channels = decider.channels();
  for (std::size_t x = 0; x < n; ++x) {
    const std::size_t t = thresholds[x];
    const std::uint32_t cuts = static_cast<std::uint32_t>(channels[0].cut[t]) |
                               static_cast<std::uint32_t>(channels[1].cut[t]) << 8 |
                               static_cast<std::uint32_t>(channels[2].cut[t]) << 16;
    out[x] = DecideWord(channels, in[x], cuts);
  }
}

void DecideByCutIndexPortable(const RowDecider& decider, const ColourWord* in,
                              const std::uint16_t* index, const std::uint32_t* cut_words,
                              ColourWord* out, std::size_t n) {
  const auto& channels = decider.channels();
  for (std::size_t x = 0; x < n; ++x) out[x] = DecideWord(channels, in[x], cut_words[index[x]]);
}

#if TRAMELLE_ROW_X86

#define TRAMELLE_AVX512_VBMI __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))

// A run's tables in registers: each group's 256 offsets (and, when the row
// comes as thresholds, its 256 cuts) as four 64-byte quarters, and bias and
// step in colour-word layout, 0 in byte 3.
template <int kGroups, bool kCuts>
struct Avx512Tables {
  TRAMELLE_AVX512_VBMI explicit Avx512Tables(const RowDecider& decider) {
    const auto& channels = decider.channels();
    for (int g = 0; g < kGroups; ++g) {
      const Channel& channel = channels[static_cast<std::size_t>(decider.group_channel(g))];
      for (int q = 0; q < 4; ++q) {
        offset[g][q] = _mm512_loadu_si512(channel.offset.data() + 64 * q);
        if constexpr (kCuts) cut[g][q] = _mm512_loadu_si512(channel.cut.data() + 64 * q);
      }
      bytes[g] = decider.group_bytes(g);
    }
    bias = _mm512_set1_epi32(
        static_cast<int>(PackColour(channels[0].bias, channels[1].bias, channels[2].bias)));
    step = _mm512_set1_epi32(
        static_cast<int>(PackColour(channels[0].step, channels[1].step, channels[2].step)));
  }

  __m512i offset[kGroups][4];
  __m512i cut[kCuts ? kGroups : 1][4];
  __mmask64 bytes[kGroups];
  __m512i bias;
  __m512i step;
};

// Every byte of `index` that belongs to a group replaced by its entry in the
// group's 256-byte table; the others (byte 3) are left as they are. Each byte
// is replaced exactly once, by the permute of its group and its half of the
// table, so the index register can collect the results.
template <int kGroups>
TRAMELLE_AVX512_VBMI inline __m512i LookUp(const __m512i (&table)[kGroups][4],
                                           const __mmask64 (&bytes)[kGroups], __m512i index) {
  const __mmask64 high = _mm512_movepi8_mask(index);  // bytes 128..255
  __m512i result = index;
  for (int g = 0; g < kGroups; ++g) {
    result = _mm512_mask2_permutex2var_epi8(table[g][0], result, bytes[g] & ~high, table[g][1]);
    result = _mm512_mask2_permutex2var_epi8(table[g][2], result, bytes[g] & high, table[g][3]);
  }
  return result;
}

// Sixteen pixels decided against their sixteen cut words. Byte 3 comes out
// 0: its offset is the pixel's own byte, and bias and step are 0 there.
template <int kGroups, bool kCuts>
TRAMELLE_AVX512_VBMI inline __m512i DecideWords(__m512i pixels, __m512i cuts,
                                                const Avx512Tables<kGroups, kCuts>& t) {
  const __m512i offset = LookUp<kGroups>(t.offset, t.bytes, pixels);
  const __m512i lower = _mm512_add_epi8(_mm512_sub_epi8(pixels, offset), t.bias);
  const __mmask64 upper = _mm512_cmpge_epu8_mask(offset, cuts);
  return _mm512_mask_add_epi8(lower, upper, lower, t.step);
}

template <int kGroups>
TRAMELLE_AVX512_VBMI void DecideByCutsAvx512(const RowDecider& decider, const ColourWord* in,
                                             const std::uint32_t* cut_words, ColourWord* out,
                                             std::size_t n) {
  const Avx512Tables<kGroups, false> t(decider);
  std::size_t x = 0;
  for (; x + 16 <= n; x += 16) {
    const __m512i pixels = _mm512_loadu_si512(in + x);
    const __m512i cuts = _mm512_loadu_si512(cut_words + x);
    _mm512_storeu_si512(out + x, DecideWords(pixels, cuts, t));
  }
  if (x == n) return;
  const auto lanes = static_cast<__mmask16>((1u << (n - x)) - 1);
  const __m512i pixels = _mm512_maskz_loadu_epi32(lanes, in + x);
  const __m512i cuts = _mm512_maskz_loadu_epi32(lanes, cut_words + x);
  _mm512_mask_storeu_epi32(out + x, lanes, DecideWords(pixels, cuts, t));
}

// Byte i of the low 16 into bytes 0-3 of word i; the copy in byte 3 is
// never read.
TRAMELLE_AVX512_VBMI inline __m512i SpreadThresholds(__m128i thresholds) {
  const __m512i spread =
      _mm512_set_epi32(0x0F0F0F0F, 0x0E0E0E0E, 0x0D0D0D0D, 0x0C0C0C0C, 0x0B0B0B0B, 0x0A0A0A0A,
                       0x09090909, 0x08080808, 0x07070707, 0x06060606, 0x05050505, 0x04040404,
                       0x03030303, 0x02020202, 0x01010101, 0x00000000);
  // The zero-masked forms: the plain ones start from an undefined register,
  // which the compiler warns about.
  return _mm512_maskz_permutexvar_epi8(~__mmask64{0}, spread, _mm512_zextsi128_si512(thresholds));
}

template <int kGroups>
TRAMELLE_AVX512_VBMI void DecideByThresholdsAvx512(const RowDecider& decider, const ColourWord* in,
                                                   const std::uint8_t* thresholds, ColourWord* out,
                                                   std::size_t n) {
  const Avx512Tables<kGroups, true> t(decider);
  std::size_t x = 0;
  for (; x + 16 <= n; x += 16) {
    const __m512i pixels = _mm512_loadu_si512(in + x);
    const __m512i spread =
        SpreadThresholds(_mm_loadu_si128(reinterpret_cast<const __m128i*>(thresholds + x)));
    const __m512i cuts = LookUp<kGroups>(t.cut, t.bytes, spread);
    _mm512_storeu_si512(out + x, DecideWords(pixels, cuts, t));
  }
  if (x == n) return;
  const auto lanes = static_cast<__mmask16>((1u << (n - x)) - 1);
  const __m512i pixels = _mm512_maskz_loadu_epi32(lanes, in + x);
  const __m512i spread = SpreadThresholds(_mm_maskz_loadu_epi8(lanes, thresholds + x));
  const __m512i cuts = LookUp<kGroups>(t.cut, t.bytes, spread);
  _mm512_mask_storeu_epi32(out + x, lanes, DecideWords(pixels, cuts, t));
}

TRAMELLE_AVX512_VBMI inline __m512i LookUpCuts(bool in_registers, __m512i low, __m512i high,
                                               const std::uint32_t* cut_words, __m512i positions) {
  if (in_registers) return _mm512_permutex2var_epi32(low, positions, high);
  return _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), ~__mmask16{0}, positions, cut_words,
                                     4);
}

// The zero-masked forms with every lane set: the plain ones start from an
// undefined register, which the compiler warns about.
constexpr __mmask16 kAllWords = 0xFFFF;

// Up to 32 cut words sit in two registers and are picked by one permute;
// more are gathered from memory.
template <int kGroups>
TRAMELLE_AVX512_VBMI void DecideByCutIndexAvx512(const RowDecider& decider, const ColourWord* in,
                                                 const std::uint16_t* index,
                                                 std::span<const std::uint32_t> cut_words,
                                                 ColourWord* out, std::size_t n) {
  constexpr std::size_t kInRegisters = 32;
  const Avx512Tables<kGroups, false> t(decider);
  const bool in_registers = cut_words.size() <= kInRegisters;
  std::uint32_t padded[kInRegisters] = {};
  std::copy_n(cut_words.data(), std::min(cut_words.size(), kInRegisters), padded);
  const __m512i low = _mm512_loadu_si512(padded);
  const __m512i high = _mm512_loadu_si512(padded + 16);
  std::size_t x = 0;
  for (; x + 16 <= n; x += 16) {
    const __m512i pixels = _mm512_loadu_si512(in + x);
    const __m512i positions = _mm512_maskz_cvtepu16_epi32(
        kAllWords, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(index + x)));
    _mm512_storeu_si512(
        out + x,
        DecideWords(pixels, LookUpCuts(in_registers, low, high, cut_words.data(), positions), t));
  }
  if (x == n) return;
  const auto lanes = static_cast<__mmask16>((1u << (n - x)) - 1);
  const __m512i pixels = _mm512_maskz_loadu_epi32(lanes, in + x);
  // Lanes past the end look up position 0, which exists.
  const __m512i positions =
      _mm512_maskz_cvtepu16_epi32(kAllWords, _mm256_maskz_loadu_epi16(lanes, index + x));
  _mm512_mask_storeu_epi32(
      out + x, lanes,
      DecideWords(pixels, LookUpCuts(in_registers, low, high, cut_words.data(), positions), t));
}

using CutsRow = void (*)(const RowDecider&, const ColourWord*, const std::uint32_t*, ColourWord*,
                         std::size_t);
using ThresholdsRow = void (*)(const RowDecider&, const ColourWord*, const std::uint8_t*,
                               ColourWord*, std::size_t);
constexpr CutsRow kCutsAvx512[3] = {DecideByCutsAvx512<1>, DecideByCutsAvx512<2>,
                                    DecideByCutsAvx512<3>};
constexpr ThresholdsRow kThresholdsAvx512[3] = {
    DecideByThresholdsAvx512<1>, DecideByThresholdsAvx512<2>, DecideByThresholdsAvx512<3>};

using CutIndexRow = void (*)(const RowDecider&, const ColourWord*, const std::uint16_t*,
                             std::span<const std::uint32_t>, ColourWord*, std::size_t);
constexpr CutIndexRow kCutIndexAvx512[3] = {DecideByCutIndexAvx512<1>, DecideByCutIndexAvx512<2>,
                                            DecideByCutIndexAvx512<3>};

#endif  // TRAMELLE_ROW_X86

}  // namespace

bool IsRowKernelAvailable(RowKernel kernel) {
  switch (kernel) {
    case RowKernel::kPortable:
      return true;
    case RowKernel::kAvx512Vbmi:
#if TRAMELLE_ROW_X86
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi");
#else
      return false;
#endif
  }
  return false;
}

RowKernel FastestRowKernel() {
  static const RowKernel fastest =
      IsRowKernelAvailable(RowKernel::kAvx512Vbmi) ? RowKernel::kAvx512Vbmi : RowKernel::kPortable;
  return fastest;
}

RowDecider::RowDecider(const ColourTables& tables, RowKernel kernel)
    : channels_{ChannelOf(tables.red), ChannelOf(tables.green), ChannelOf(tables.blue)},
      kernel_(kernel) {
  assert(IsRowKernelAvailable(kernel));
  constexpr std::uint64_t kRedBytes = 0x1111111111111111ull;
  for (int c = 0; c < 3; ++c) {
    int g = 0;
    while (g < group_count_ &&
           !SameDecisions(
               channels_[static_cast<std::size_t>(group_channel_[static_cast<std::size_t>(g)])],
               channels_[static_cast<std::size_t>(c)])) {
      ++g;
    }
    if (g == group_count_) group_channel_[static_cast<std::size_t>(group_count_++)] = c;
    group_bytes_[static_cast<std::size_t>(g)] |= kRedBytes << c;
  }
}

std::uint32_t RowDecider::CutWord(int threshold) const {
  assert(threshold >= 0 && threshold <= 255);
  const auto t = static_cast<std::size_t>(threshold);
  return static_cast<std::uint32_t>(channels_[0].cut[t]) |
         static_cast<std::uint32_t>(channels_[1].cut[t]) << 8 |
         static_cast<std::uint32_t>(channels_[2].cut[t]) << 16;
}

void RowDecider::DecideByCuts(std::span<const ColourWord> in,
                              std::span<const std::uint32_t> cut_words,
                              std::span<ColourWord> out) const {
  assert(out.size() == in.size() && cut_words.size() >= in.size());
#if TRAMELLE_ROW_X86
  if (kernel_ == RowKernel::kAvx512Vbmi) {
    return kCutsAvx512[group_count_ - 1](*this, in.data(), cut_words.data(), out.data(), in.size());
  }
#endif
  DecideByCutsPortable(*this, in.data(), cut_words.data(), out.data(), in.size());
}

void RowDecider::DecideByThresholds(std::span<const ColourWord> in,
                                    std::span<const std::uint8_t> thresholds,
                                    std::span<ColourWord> out) const {
  assert(out.size() == in.size() && thresholds.size() >= in.size());
#if TRAMELLE_ROW_X86
  if (kernel_ == RowKernel::kAvx512Vbmi) {
    return kThresholdsAvx512[group_count_ - 1](*this, in.data(), thresholds.data(), out.data(),
                                               in.size());
  }
#endif
  DecideByThresholdsPortable(*this, in.data(), thresholds.data(), out.data(), in.size());
}

void RowDecider::DecideByCutIndex(std::span<const ColourWord> in,
                                  std::span<const std::uint16_t> index,
                                  std::span<const std::uint32_t> cut_words,
                                  std::span<ColourWord> out) const {
  assert(out.size() == in.size() && index.size() >= in.size() && !cut_words.empty());
  assert(std::all_of(index.begin(), index.begin() + static_cast<std::ptrdiff_t>(in.size()),
                     [&](std::uint16_t i) { return i < cut_words.size(); }));
#if TRAMELLE_ROW_X86
  if (kernel_ == RowKernel::kAvx512Vbmi) {
    return kCutIndexAvx512[group_count_ - 1](*this, in.data(), index.data(), cut_words, out.data(),
                                             in.size());
  }
#endif
  DecideByCutIndexPortable(*this, in.data(), index.data(), cut_words.data(), out.data(), in.size());
}

}  // namespace tramelle::detail
