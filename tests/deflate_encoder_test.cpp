// The deflate encoder: zlib's inflate gives back every input, however it
// was cut into pieces, and the kinds of block and the hinted distances do
// what they are for.
#include "picture/internal/deflate_encoder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "picture/internal/deflate_huffman.h"

namespace tramelle::detail {
namespace {

using Bytes = std::vector<std::uint8_t>;

// zlib's inflate of a whole stream; empty and `ok` false when it is not one.
Bytes Inflate(const Bytes& stream, bool& ok) {
  z_stream z{};
  ok = inflateInit(&z) == Z_OK;
  Bytes out;
  Bytes piece(1 << 16);
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  int result = Z_OK;
  while (ok && result == Z_OK) {
    z.next_out = piece.data();
    z.avail_out = static_cast<uInt>(piece.size());
    result = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), piece.data(), piece.data() + (piece.size() - z.avail_out));
    if (result == Z_BUF_ERROR && z.avail_in == 0) break;
  }
  ok = ok && result == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  return out;
}

Bytes Random(std::size_t n, std::uint32_t seed, std::uint32_t values = 256) {
  std::mt19937 rng(seed);
  Bytes bytes(n);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(rng() % values);
  return bytes;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// `bytes` written in pieces of the sizes `cut` cycles through.
Bytes DeflateInPieces(const Bytes& bytes, const std::vector<std::size_t>& cut,
                      const DeflateSettings& settings = {}) {
  DeflateEncoder encoder(settings);
  Bytes stream;
  std::size_t k = 0;
  for (std::size_t at = 0; at < bytes.size(); ++k) {
    const std::size_t n = std::min(cut[k % cut.size()], bytes.size() - at);
    encoder.Write(std::span(bytes).subspan(at, n));
    at += n;
    stream.insert(stream.end(), encoder.output().begin(), encoder.output().end());
    encoder.ClearOutput();
  }
  encoder.Finish();
  stream.insert(stream.end(), encoder.output().begin(), encoder.output().end());
  return stream;
}

// Rows of a period-8 pattern, each with one changed byte at a random column,
// every row the same as the one 8 rows up: the long matches lie 8 rows back,
// behind every 8-byte step of the rows between, each of which matches up to
// the changed byte.
Bytes PeriodicRows(std::size_t width, std::size_t height) {
  const Bytes pattern = Random(8, 5, 16);
  const Bytes columns = Random(8, 6);
  Bytes bytes;
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      const bool changed = x == columns[y % 8] * width / 256;
      bytes.push_back(static_cast<std::uint8_t>(changed ? 200 + y % 8 : pattern[x % 8]));
    }
  }
  return bytes;
}

// A smooth picture of 4 levels through an 8x8 ordered dither, as palette
// indices: each level's pattern repeats every 8 bytes, and a match that goes
// far must agree where the level changes.
Bytes DitheredRows(std::size_t width, std::size_t height) {
  static constexpr std::uint8_t kBayer[8][8] = {
      {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
      {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
      {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
      {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};
  Bytes bytes;
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      const double v =
          1.5 + 0.8 * std::sin(0.013 * static_cast<double>(x) + 0.004 * static_cast<double>(y)) +
          0.7 * std::cos(0.011 * static_cast<double>(y) - 0.002 * static_cast<double>(x));
      const double level = std::floor(v + (kBayer[y % 8][x % 8] + 0.5) / 64.0);
      bytes.push_back(static_cast<std::uint8_t>(std::clamp(level, 0.0, 3.0)));
    }
  }
  return bytes;
}

// Rows of runs, each a random pattern of a period of 1 to 8 bytes repeated
// for 40 to 200 bytes, every third row the same as the row three up: the
// whole row matches three rows back, in the one entry of each run that ends
// where the run here ends, behind every period's step of the run it is in.
Bytes RowsOfRuns(std::size_t width, std::size_t height) {
  std::mt19937 rng(11);
  Bytes bytes;
  for (std::size_t y = 0; y < height; ++y) {
    if (y >= 3 && y % 3 == 0) {
      const Bytes above(bytes.end() - static_cast<std::ptrdiff_t>(3 * width),
                        bytes.end() - static_cast<std::ptrdiff_t>(2 * width));
      bytes.insert(bytes.end(), above.begin(), above.end());
      continue;
    }
    for (std::size_t x = 0; x < width;) {
      const std::size_t period = 1 + rng() % 8;
      const Bytes pattern = Random(period, static_cast<std::uint32_t>(rng()));
      for (std::size_t n = 40 + rng() % 161; n > 0 && x < width; --n, ++x)
        bytes.push_back(pattern[x % period]);
    }
  }
  return bytes;
}

struct Case {
  std::string name;
  Bytes bytes;
};

std::vector<Case> EdgeCases() {
  Bytes every_value(256);
  std::iota(every_value.begin(), every_value.end(), 0);
  const Bytes far = Random(32768, 1);
  const Bytes farther = Random(32769, 2);
  Bytes ramp(300000);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<std::uint8_t>(i / 3000);
  return {
      {"empty", {}},
      {"one byte", {42}},
      {"two bytes", {0, 255}},
      {"a run of 258", Bytes(258, 7)},
      {"a run of 259", Bytes(259, 7)},
      {"a run of 100000", Bytes(100000, 0)},
      {"every byte value", every_value},
      {"every byte value four times", Concat({every_value, every_value, every_value, every_value})},
      // A copy exactly 32768 bytes back, the farthest deflate reaches, and
      // one 32769 back, just out of reach.
      {"distance 32768", Concat({far, far})},
      {"distance 32769", Concat({farther, farther})},
      {"incompressible", Random(200000, 3)},
      // 16384 literals fill a block; one more starts the next.
      {"one full block of literals", Random(16384, 4)},
      {"a full block and one", Random(16385, 4)},
      {"few values", Random(100000, 7, 3)},
      {"runs that change slowly, over several buffers", ramp},
      {"periodic rows", PeriodicRows(1000, 300)},
      {"dithered rows", DitheredRows(1000, 300)},
      {"rows of runs", RowsOfRuns(1000, 300)},
  };
}

TEST(DeflateEncoder, InflatesToTheInputWholeAndInPieces) {
  const std::vector<std::vector<std::size_t>> cuts = {{1}, {7, 1000, 3}, {65536}, {131072, 1}};
  for (const Case& c : EdgeCases()) {
    const Bytes whole = DeflateAll(c.bytes);
    bool ok = false;
    EXPECT_EQ(Inflate(whole, ok), c.bytes) << c.name;
    EXPECT_TRUE(ok) << c.name;
    if (c.bytes.size() > 300000) continue;
    for (const auto& cut : cuts)
      EXPECT_EQ(DeflateInPieces(c.bytes, cut), whole) << c.name << ", pieces of " << cut[0];
  }
}

TEST(DeflateEncoder, SettingsKeepTheStreamExact) {
  const Bytes rows = PeriodicRows(333, 200);
  const std::vector<DeflateSettings> settings = {{24, 32, 128, 8}, {1, 1, 1, 1}, {0, 0, 258, 258}};
  for (std::size_t k = 0; k < settings.size(); ++k) {
    bool ok = false;
    EXPECT_EQ(Inflate(DeflateInPieces(rows, {17, 4000}, settings[k]), ok), rows) << k;
    EXPECT_TRUE(ok) << k;
  }
}

TEST(DeflateEncoder, IncompressibleBytesAreStoredWithLittleOverhead) {
  const Bytes noise = Random(500000, 9);
  const Bytes stream = DeflateAll(noise);
  // A stored block costs 5 bytes; there is one at most every 16384 bytes.
  EXPECT_LE(stream.size(), noise.size() + noise.size() / 3000 + 6);
}

TEST(DeflateEncoder, ShortInputTakesAFixedBlock) {
  // Header 2, a fixed block of 3 + 3 x 8 + 7 bits, Adler-32 4: a dynamic
  // block's code tables alone would take more.
  const Bytes abc = {'a', 'b', 'c'};
  EXPECT_LE(DeflateAll(abc).size(), 11u);
}

TEST(DeflateEncoder, LongKeyChainFindsMatchesBehindPeriodicOnes) {
  const Bytes rows = DitheredRows(1000, 300);
  DeflateSettings short_chain_only;
  short_chain_only.long_chain = 0;
  const std::size_t with = DeflateAll(rows).size();
  const std::size_t without = DeflateAll(rows, short_chain_only).size();
  EXPECT_LT(with * 10, without * 9) << with << " with the 8-byte chain, " << without << " without";
}

TEST(DeflateEncoder, AShortWalkOfTheLongChainReachesPastPeriodicRuns) {
  const Bytes rows = RowsOfRuns(1000, 300);
  DeflateSettings short_walk;
  short_walk.long_chain = 8;
  DeflateSettings long_walk;
  long_walk.long_chain = 4096;
  const std::size_t shallow = DeflateAll(rows, short_walk).size();
  const std::size_t deep = DeflateAll(rows, long_walk).size();
  EXPECT_LT(shallow * 100, deep * 103) << shallow << " in 8 steps, " << deep << " in 4096";
}

TEST(HuffmanLengths, LimitedCompleteAndShortestForTheFrequent) {
  // Fibonacci counts make an unlimited code 20 bits deep.
  std::vector<std::uint32_t> counts(25);
  counts[0] = counts[1] = 1;
  for (std::size_t i = 2; i < counts.size(); ++i) counts[i] = counts[i - 1] + counts[i - 2];
  counts.push_back(0);
  std::vector<std::uint8_t> lengths(counts.size());
  HuffmanLengths(counts, 15, lengths);
  double kraft = 0;
  for (std::size_t s = 0; s < counts.size(); ++s) {
    EXPECT_EQ(lengths[s] == 0, counts[s] == 0) << s;
    EXPECT_LE(lengths[s], 15) << s;
    if (lengths[s] != 0) kraft += 1.0 / static_cast<double>(1u << lengths[s]);
    if (s > 0 && counts[s] != 0) {
      EXPECT_LE(lengths[s], lengths[s - 1]) << s;
    }
  }
  EXPECT_EQ(kraft, 1.0);
}

TEST(HuffmanCodes, CanonicalAndReversed) {
  // Lengths 2, 1, 3, 3: canonical codes 10, 0, 110, 111, sent reversed.
  const std::vector<std::uint8_t> lengths = {2, 1, 3, 3};
  std::vector<std::uint16_t> codes(4);
  HuffmanCodes(lengths, codes);
  EXPECT_EQ(codes, (std::vector<std::uint16_t>{0b01, 0b0, 0b011, 0b111}));
}

}  // namespace
}  // namespace tramelle::detail
