// The fast paths of the non-tiled engines against the plain forms they
// replace: the row decider over every value, threshold and level count with
// every kernel the processor runs, the jumps of the random source against
// one draw after another, and each engine over whole pictures of awkward
// sizes, on any number of threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "dither/combi_screen.h"
#include "dither/diagonal_tile.h"
#include "dither/internal/random_jump.h"
#include "dither/internal/row_decider.h"
#include "dither/internal/scaled_draws.h"
#include "dither/modified_random.h"
#include "dither/supercell_select.h"
#include "dither/white_noise.h"
#include "engine_reference.h"
#include "matrix/matrix_store.h"
#include "plain_forms.h"
#include "surface/grey.h"
#include "surface/picture.h"

namespace tramelle {
namespace {

using detail::InstructionSet;
using detail::RowDecider;
using testing::FillThresholdField;
using testing::PlainDecide;
using testing::SmoothThresholdField;
using testing::TablesFor;

// The result depends on the processor running the test: a kernel it cannot run is left out rather
// than reported as a failure.
std::vector<InstructionSet> AvailableKernels() {
  std::vector<InstructionSet> kernels;
  for (InstructionSet k :
       {InstructionSet::kPortable, InstructionSet::kAvx2, InstructionSet::kAvx512Vbmi}) {
    if (detail::IsAvailable(k)) kernels.push_back(k);
  }
  return kernels;
}

std::string KernelName(InstructionSet kernel) {
  // With no default case, compilers that check enum switches can point out an enumerator added
  // later; the return after the switch handles a value outside the enumeration.
  switch (kernel) {
    case InstructionSet::kPortable:
      return "portable";
    case InstructionSet::kAvx2:
      return "avx2";
    case InstructionSet::kAvx512Vbmi:
      return "avx512vbmi";
  }
  return "unknown";
}

std::string CountsName(const ChannelCounts& counts) {
  return std::to_string(counts.red) + ", " + std::to_string(counts.green) + ", " +
         std::to_string(counts.blue);
}

// ---------------------------------------------------------------------------
// The row decider.

// The plain decision of one channel for every value and threshold,
// [v * 256 + T], each result cut to its low 8 bits.
std::vector<std::uint8_t> PlainChannelDecisions(int n) {
  const ChannelStepsResult steps = ChannelSteps(n);
  std::vector<std::uint8_t> decisions(256 * 256);
  for (int v = 0; v < 256; ++v) {
    // The bounds depend on the value but not on the threshold, so one pair serves the 256 entries
    // that follow. The entry for v = 2, T = 5 is at 2 * 256 + 5 = 517.
    const ChannelBoundsResult b = ChannelBounds(v, steps.input_step, steps.output_step);
    for (int t = 0; t < 256; ++t) {
      decisions[static_cast<std::size_t>(v * 256 + t)] =
          static_cast<std::uint8_t>(QuantizeChannel(v, b.upper, b.lower, t) & 0xFF);
    }
  }
  return decisions;
}

// Row i carries red i, green 5i + 3 and blue 255 - i (mod 256), so each
// channel meets all 256 values in one row; byte 3 holds noise that every
// engine must ignore.
std::vector<ColourWord> EveryValueRow() {
  std::vector<ColourWord> row(256);
  for (std::uint32_t i = 0; i < 256; ++i) {
    // For i = 2 the bytes are red 2, green 13, blue 253 and noise 194, so the word is 0xC2FD0D02.
    // Green meets all 256 values because 5 is odd, so 5i + 3 never repeats modulo 256.
    row[i] = i | ((5 * i + 3) & 0xFFu) << 8 | (255 - i) << 16 | ((i * 97) & 0xFFu) << 24;
  }
  return row;
}

TEST(RowDeciderTest, EveryValueThresholdAndLevelCountAsThePlainDecision) {
  // The level count itself is the index, hence the extra element. Entries below the smallest count
  // stay empty and must not be read, so the count sets below have to stay within 2..256.
  std::vector<std::vector<std::uint8_t>> plain(kMaxLevelCount + 1);
  for (int n = kMinLevelCount; n <= kMaxLevelCount; ++n)
    plain[static_cast<std::size_t>(n)] = PlainChannelDecisions(n);
  const std::vector<ColourWord> in = EveryValueRow();
  std::vector<ColourWord> out(in.size());
  std::vector<std::uint8_t> thresholds(in.size());
  std::vector<std::uint32_t> cut_words(in.size());
  for (int n = kMinLevelCount; n <= kMaxLevelCount; ++n) {
    // Every count in every channel, alone, shared by two channels and by all
    // three, and next to counts that decide alike (129..256 all have steps 1).
    const ChannelCounts kCountSets[] = {
        {n, n, n}, {n, 2 + (n + 99) % 255, 2 + (n + 99) % 255}, {258 - n, n, 2 + (n * 7) % 255}};
    // For n = 2 the sets are {2, 2, 2}, {2, 103, 103} and {256, 2, 16}. The remainder of 255 plus
    // 2, and 258 - n, both stay within 2..256.
    for (const ChannelCounts& counts : kCountSets) {
      const std::size_t channel_counts[3] = {static_cast<std::size_t>(counts.red),
                                             static_cast<std::size_t>(counts.green),
                                             static_cast<std::size_t>(counts.blue)};
      const ColourTables tables = TablesFor(counts);
      for (InstructionSet kernel : AvailableKernels()) {
        const RowDecider decider(tables, kernel);
        for (int t = 0; t < 256; ++t) {
          // Thresholds vary along the row too, so that one vector holds many.
          for (std::size_t i = 0; i < in.size(); ++i) {
            // Since 41 is odd, the 256 pixels of a row get 256 different thresholds, and over all
            // t each pixel meets each threshold. For t = 10 and i = 7 the sum 297 wraps to 41.
            thresholds[i] =
                static_cast<std::uint8_t>((static_cast<std::size_t>(t) + i * 41) & 0xFF);
            // A cut word is the decider's own form of a threshold. Both calls below must give the
            // same pixels, whichever form they are handed.
            cut_words[i] = decider.CutWord(thresholds[i]);
          }
          for (int form = 0; form < 2; ++form) {
            if (form == 0) decider.DecideByThresholds(in, thresholds, out);
            if (form == 1) decider.DecideByCuts(in, cut_words, out);
            for (std::size_t i = 0; i < in.size(); ++i) {
              // Byte 3 of the expected word stays zero, so the noise in byte 3 of the input must
              // not reach the output.
              ColourWord expected = 0;
              for (int c = 0; c < 3; ++c) {
                const std::size_t v = (in[i] >> (8 * c)) & 0xFFu;
                expected |=
                    static_cast<ColourWord>(plain[channel_counts[c]][v * 256 + thresholds[i]])
                    << (8 * c);
              }
              ASSERT_EQ(out[i], expected)
                  << KernelName(kernel) << (form == 0 ? " by thresholds" : " by cuts")
                  << ", counts " << CountsName(counts) << ", pixel " << std::hex << in[i]
                  << std::dec << ", threshold " << int{thresholds[i]};
            }
          }
        }
      }
    }
  }
}

TEST(RowDeciderTest, EveryLengthAndStartOfARowInEveryForm) {
  // Rows that end inside a vector, start off its alignment and are followed
  // by pixels that must stay untouched; cut words looked up by position from
  // a table that fits two registers and from one that does not; grey pixels
  // decided by cuts with either formula.
  std::mt19937 generator(3);
  // The longest run ends at 15 + 70 = 85, so a wide stretch of untouched pixels follows it, and a
  // write far past the end is still noticed.
  constexpr std::size_t kLength = 300;
  std::vector<ColourWord> in(kLength);
  std::vector<std::uint8_t> thresholds(kLength);
  std::vector<std::uint16_t> few(kLength), many(kLength);
  for (std::size_t i = 0; i < kLength; ++i) {
    // All 32 random bits are kept, so byte 3 carries noise here as well.
    in[i] = static_cast<ColourWord>(generator());
    thresholds[i] = static_cast<std::uint8_t>(generator());
    // These positions stay below 32 to suit the short table; the ones on the next line reach
    // across all 300 entries.
    few[i] = static_cast<std::uint16_t>(generator() % 32);
    many[i] = static_cast<std::uint16_t>(generator() % kLength);
  }
  // Three different counts make a mix-up of channels visible.
  const ChannelCounts counts{3, 8, 256};
  const ColourTables tables = TablesFor(counts);
  constexpr ColourWord kUntouched = 0xDEADBEEF;
  enum Form { kByThresholds, kByCuts, kByFewCuts, kByManyCuts, kGreyByCuts, kGreenGreyByCuts };
  for (InstructionSet kernel : AvailableKernels()) {
    const RowDecider decider(tables, kernel);
    // Position p of either table holds the cut word of thresholds[p].
    std::vector<std::uint32_t> cut_words(kLength);
    for (std::size_t i = 0; i < kLength; ++i) cut_words[i] = decider.CutWord(thresholds[i]);
    const auto few_cuts = std::span(cut_words).first(32);
    for (std::size_t start : {0u, 1u, 5u, 15u}) {
      // Lengths 0 to 70 fall below, on and above multiples of 16, 32 and 64 pixels. At length 0
      // nothing may be written.
      for (std::size_t n = 0; n <= 70; ++n) {
        for (Form form :
             {kByThresholds, kByCuts, kByFewCuts, kByManyCuts, kGreyByCuts, kGreenGreyByCuts}) {
          // The buffer is refilled for each form, so nothing from the previous one can hide a
          // missing write. The filler has a non-zero byte 3, which a decided pixel never has, so
          // the two cannot be confused.
          std::vector<ColourWord> out(kLength, kUntouched);
          const auto pixels = std::span(in).subspan(start, n);
          const auto result = std::span(out).subspan(start, n);
          switch (form) {
            case kByThresholds:
              decider.DecideByThresholds(pixels, std::span(thresholds).subspan(start, n), result);
              break;
            case kByCuts:
              decider.DecideByCuts(pixels, std::span(cut_words).subspan(start, n), result);
              break;
            case kByFewCuts:
              // The positions are cut to the run but the table is not, because they count from the
              // start of the table and not from the start of the run.
              decider.DecideByCutIndex(pixels, std::span(few).subspan(start, n), few_cuts, result);
              break;
            case kByManyCuts:
              decider.DecideByCutIndex(pixels, std::span(many).subspan(start, n), cut_words,
                                       result);
              break;
            case kGreyByCuts:
              // The decider gets the coloured pixels and has to turn them to grey itself; the
              // expected value below does that separately with GreyLevel.
              decider.DecideByCuts(pixels, std::span(cut_words).subspan(start, n), result,
                                   detail::RowInput::kGrey);
              break;
            case kGreenGreyByCuts:
              decider.DecideByCuts(pixels, std::span(cut_words).subspan(start, n), result,
                                   detail::RowInput::kGreyGreenEmphasis);
              break;
          }
          // The whole buffer is checked, not just the run, so writes before the start are found as
          // well as those past the end.
          for (std::size_t i = 0; i < kLength; ++i) {
            // The threshold is the one behind the cut word used: the indexed forms go through
            // their position list, while the others take the entry at the pixel's own place.
            const std::size_t position = form == kByFewCuts    ? few[i]
                                         : form == kByManyCuts ? many[i]
                                                               : i;
            const bool inside = i >= start && i < start + n;
            const ColourWord pixel = form == kGreyByCuts        ? GreyColour(GreyLevel(in[i], 0))
                                     : form == kGreenGreyByCuts ? GreyColour(GreyLevel(in[i], 1))
                                                                : in[i];
            ASSERT_EQ(out[i],
                      inside ? PlainDecide(pixel, counts, thresholds[position]) : kUntouched)
                << KernelName(kernel) << " form " << form << ", start " << start << ", length " << n
                << ", at " << i;
          }
        }
      }
    }
  }
}

TEST(RowDeciderTest, CutCyclesWrapAtEveryStartAndLength) {
  // A cycle read from any start for runs that wrap once, many times or not
  // at all, with periods that are and are not multiples of a vector.
  std::mt19937 generator(5);
  constexpr std::size_t kLength = 200;
  std::vector<ColourWord> in(kLength);
  for (ColourWord& c : in) c = static_cast<ColourWord>(generator());
  const ChannelCounts counts{5, 2, 86};
  constexpr ColourWord kUntouched = 0xDEADBEEF;
  for (InstructionSet kernel : AvailableKernels()) {
    // This decider is built straight from the counts; the tests above hand it ready-made tables.
    const RowDecider decider(counts, kernel);
    for (std::size_t period :
         {std::size_t{16}, std::size_t{17}, std::size_t{24}, std::size_t{65}}) {
      std::vector<std::uint8_t> thresholds(period);
      for (std::uint8_t& t : thresholds) t = static_cast<std::uint8_t>(generator());
      // The words past the period repeat the cycle from its beginning, so reading straight on over
      // the end still gives the right cuts. With period 17, entry 17 equals entry 0.
      std::vector<std::uint32_t> cycle(period + RowDecider::kCycleTail);
      for (std::size_t i = 0; i < cycle.size(); ++i)
        cycle[i] = decider.CutWord(thresholds[i % period]);
      // The starts cover the first two positions, one nine words before the end and the last one,
      // from which the second pixel already wraps.
      for (std::size_t start : {std::size_t{0}, std::size_t{1}, period - 9, period - 1}) {
        // Every length up to 40 is tried, then steps of 13 lead on to 196. At least four pixels
        // are always left after the run to show a stray write.
        for (std::size_t n = 0; n <= kLength - 1; n += n < 40 ? 1 : 13) {
          for (detail::RowInput input : {detail::RowInput::kColour, detail::RowInput::kGrey}) {
            std::vector<ColourWord> out(kLength, kUntouched);
            decider.DecideByCutCycle(std::span(in).first(n), cycle, start, std::span(out).first(n),
                                     input);
            for (std::size_t i = 0; i < kLength; ++i) {
              const ColourWord pixel =
                  input == detail::RowInput::kGrey ? GreyColour(GreyLevel(in[i], 0)) : in[i];
              // With period 17 and start 16, pixel 0 takes threshold 16 and pixel 1 takes (16 + 1)
              // % 17 = 0.
              ASSERT_EQ(out[i], i < n ? PlainDecide(pixel, counts, thresholds[(start + i) % period])
                                      : kUntouched)
                  << KernelName(kernel) << ", period " << period << ", start " << start
                  << ", length " << n << ", at " << i;
            }
          }
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Jumps of the random source.

TEST(RandomJumpTest, EveryJumpLandsWhereTheStepsDo) {
  for (std::uint32_t seed : {7u, 0u, 0xFFFFFFFFu}) {
    RandomSource random;
    random.Seed(seed);
    // The comparison comes before the draw, so k counts the draws already made, and k = 0 requires
    // the jump of no steps to return the seed unchanged.
    for (std::uint64_t k = 0; k <= 3 * 32768; ++k) {
      ASSERT_EQ(detail::RandomSteps(k)(seed), random.state())
          << "seed " << seed << ", " << k << " steps";
      random.Next();
    }
  }
}

TEST(RandomJumpTest, JumpsComposeAndTheGeneratorHasTheFullPeriod) {
  // The last two counts are 2^32 - 1 and a number beyond 2^32, so jump lengths and their sums need
  // more than 32 bits.
  const std::uint64_t kCounts[] = {1, 400, 160000, 64000000, 4294967295ull, 123456789012ull};
  for (std::uint64_t a : kCounts) {
    for (std::uint64_t b : kCounts) {
      // Jumps of one generator can be taken in either order with the same result, so this proves
      // that they join up but not which argument Then applies first.
      const detail::AffineStep joined =
          detail::Then(detail::RandomSteps(a), detail::RandomSteps(b));
      const detail::AffineStep whole = detail::RandomSteps(a + b);
      // Equal multipliers and increments mean that the two jumps agree on every state, so no
      // sample states are needed.
      EXPECT_EQ(joined.multiplier, whole.multiplier) << a << " + " << b;
      EXPECT_EQ(joined.increment, whole.increment) << a << " + " << b;
    }
  }
  // 2^32 steps come back to the start and no smaller power of two does.
  const detail::AffineStep period = detail::RandomSteps(std::uint64_t{1} << 32);
  // Multiplier 1 and increment 0 form the step that changes nothing, so 2^32 draws bring any state
  // back to itself.
  EXPECT_EQ(period.multiplier, 1u);
  EXPECT_EQ(period.increment, 0u);
  // One check covers all smaller powers: if 2^k steps with k below 31 returned to 7, repeating
  // them would make 2^31 steps return as well. The cycle through 7 therefore has length 2^32 and
  // visits every 32-bit state.
  EXPECT_NE(detail::RandomSteps(std::uint64_t{1} << 31)(7), 7u);
}

TEST(ScaledDrawsTest, FollowTheDrawsInOrder) {
  // Past all 32768 draw values several times, from states that are not a
  // seed, in every length around the lanes, and with both scales in use.
  const detail::DrawScale kScales[] = {detail::kWhiteNoiseScale, {6, 0}, {4, 0}, {256, 0}};
  for (InstructionSet kernel : AvailableKernels()) {
    for (const detail::DrawScale scale : kScales) {
      for (std::uint32_t state : {7u, 0x12345678u}) {
        for (std::size_t n :
             {std::size_t{0}, std::size_t{1}, std::size_t{15}, std::size_t{16}, std::size_t{17},
              std::size_t{63}, std::size_t{64}, std::size_t{100}, std::size_t{4 * 32768 + 7}}) {
          // One extra byte behind the run keeps its marker unless the kernel writes too far.
          std::vector<std::uint8_t> out(n + 1, 0xAB);
          detail::ScaledDraws(state, scale, std::span(out).first(n), kernel);
          RandomSource random;
          random.Seed(state);
          for (std::size_t i = 0; i < n; ++i) {
            // The cast drops the fraction, so the kernels must round down and not to nearest. With
            // span 6 and offset 0, draw 16384 gives exactly 3 and draw 16383 gives 2.
            const int expected = static_cast<int>(random.Next() / 32768.0 * scale.span + scale.low);
            ASSERT_EQ(out[i], expected)
                << KernelName(kernel) << ", scale " << scale.span << ", state " << state
                << ", length " << n << ", draw " << i;
          }
          EXPECT_EQ(out[n], 0xAB) << "written past the end";
        }
      }
    }
  }
}

TEST(ScaledDrawsTest, InterleavedRunsFollowTheirOwnDraws) {
  // The four states are unrelated, so a kernel that mixed up its runs or advanced one from
  // another's state would give wrong values.
  const std::array<std::uint32_t, 4> kStates = {7u, 1u, 0xFFFFFFFFu, 0x0BADF00Du};
  for (InstructionSet kernel : AvailableKernels()) {
    // Lengths that are not multiples of 4 leave the runs uneven: with 3 the last run gets nothing,
    // and with 70 the first two get one draw more than the others.
    for (std::size_t n : {std::size_t{0}, std::size_t{3}, std::size_t{4}, std::size_t{60},
                          std::size_t{64}, std::size_t{70}, std::size_t{4 * 32768 + 6}}) {
      std::vector<std::uint8_t> out(n + 1, 0xAB);
      detail::InterleavedScaledDraws(kStates, detail::kWhiteNoiseScale, std::span(out).first(n),
                                     kernel);
      for (std::size_t k = 0; k < 4; ++k) {
        RandomSource random;
        random.Seed(kStates[k]);
        // Run k owns places k, k + 4, k + 8 and so on, and its source moves on once per place.
        // Place 9 is thus the third draw of run 1.
        for (std::size_t i = k; i < n; i += 4) {
          ASSERT_EQ(out[i], WhiteNoiseThreshold(random.Next()))
              << KernelName(kernel) << ", length " << n << ", run " << k << ", at " << i;
        }
      }
      EXPECT_EQ(out[n], 0xAB) << "written past the end";
    }
  }
}

// ---------------------------------------------------------------------------
// Whole pictures against the plain forms, written the way the methods are
// described: state carried from pixel to pixel and from row to row.

Surface PlainDiagonalTile(const Surface& source, const ChannelCounts& counts, int n) {
  // For n = 5 the thresholds along a row are 42, 85, 127, 170 and 212, from j * 255 / 6 in whole
  // numbers. As j runs from 1 to n, neither 0 nor 255 occurs.
  Surface out(source.width(), source.height());
  int row_start = 1;
  for (int y = 0; y < source.height(); ++y) {
    int j = row_start;
    for (int x = 0; x < source.width(); ++x) {
      if (j > n) j = 1;
      out.SetPixel(x, y, PlainDecide(source.Pixel(x, y), counts, j * 255 / (n + 1)));
      ++j;
    }
    // The start moves on by n - 3 and is brought back into 1..n. For n = 5 the rows start at 1, 3,
    // 5, 2, 4 and then at 1 again.
    row_start += n - 3;
    while (row_start > n) row_start -= n;
  }
  return out;
}

Surface PlainCombiScreen(const Surface& source, const ChannelCounts& counts) {
  Surface out(source.width(), source.height());
  int row_start = 0;
  for (int y = 0; y < source.height(); ++y) {
    int j = row_start;
    for (int x = 0; x < source.width(); ++x) {
      // The test is >= 5 because a row can start at 5, as the wrap below lets that value through;
      // such a row then begins at 0.
      if (j >= 5) j = 0;
      // Index 0 with j = 0 gives 255 / 21 = 12, and index 3 with j = 4 gives 20 * 255 / 21 = 242,
      // both cut to whole numbers. The multiplication has to come before the division.
      const int t = (CombiScreenIndex(x, y) + 4 * j + 1) * 255 / 21;
      out.SetPixel(x, y, PlainDecide(source.Pixel(x, y), counts, t));
      ++j;
    }
    // The starts run 0, 2, 4, 1, 3, 5, 2 and so on. The 5 acts as 0 in the loop above, so the
    // pattern still repeats every five rows.
    row_start += 2;
    while (row_start > 5) row_start -= 5;
  }
  return out;
}

Surface PlainWhiteNoise(const Surface& source, const ChannelCounts& counts, RandomSource& random) {
  Surface out(source.width(), source.height());
  // The seed is set here whatever state the caller passes in, so the image is the same on each run
  // and the source ends exactly width * height draws after 7.
  random.Seed(7);
  for (int y = 0; y < source.height(); ++y) {
    for (int x = 0; x < source.width(); ++x) {
      // One draw is used per pixel, left to right and row by row; this order is part of the
      // result. The thresholds run from 10 for draw 0 to 244 for draw 32767.
      const int t = static_cast<int>(random.Next() / 32768.0 * 235 + 10);
      out.SetPixel(x, y, PlainDecide(source.Pixel(x, y), counts, t));
    }
  }
  return out;
}

Surface PlainSupercellSelect(const Surface& source, const ChannelCounts& counts,
                             std::span<const Matrix64> candidates, int size, RandomSource& random) {
  Surface out(source.width(), source.height());
  random.Seed(7);
  const int count = static_cast<int>(candidates.size());
  // Tiles are visited row by row with one draw each, and a tile cut off by the edge still costs
  // its draw. A 401x399 picture with size 3 has 134 * 133 = 17822 tiles and so as many draws.
  for (int tile_y = 0; tile_y < source.height(); tile_y += size) {
    for (int tile_x = 0; tile_x < source.width(); tile_x += size) {
      // Draws stay below 32768, so the scaled value is below count and the index is in range. With
      // six candidates, draw 16384 selects number 3. An empty list would leave nothing to select.
      const Matrix64& m =
          candidates[static_cast<std::size_t>(static_cast<int>(random.Next() / 32768.0 * count))];
      for (int i = 0; i < size; ++i) {
        for (int j = 0; j < size; ++j) {
          const int x = tile_x + i;
          const int y = tile_y + j;
          // Tiles at the right and bottom may stick out of the picture; the cells outside are
          // skipped without touching the source.
          if (x >= source.width() || y >= source.height()) continue;
          // The first cell index follows x and the second follows y. Swapping them would transpose
          // every matrix.
          out.SetPixel(x, y, PlainDecide(source.Pixel(x, y), counts, m[CellIndex(i, j)]));
        }
      }
    }
  }
  return out;
}

// The plain steps FillThresholdField and SmoothThresholdField, then the
// mapping; `field` ends as the engine's should.
Surface PlainModifiedRandom(const Surface& source, const ChannelCounts& counts,
                            RandomSource& random, std::vector<std::int32_t>& field) {
  const int w = source.width();
  const int h = source.height();
  // The fill has to come first because the smoothing works on the values it leaves. Only the fill
  // is given the random source.
  FillThresholdField(field, w, h, random);
  SmoothThresholdField(field, w, h);
  Surface out(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // The result is cut to a whole number: a field value of 100 gives 93.2 and so threshold 93.
      const int t = static_cast<int>(3.2 + 0.9 * field[FieldIndex(x, y, h)]);
      out.SetPixel(x, y, PlainDecide(source.Pixel(x, y), counts, t));
    }
  }
  return out;
}

Surface Photograph() {
  Surface picture;
  LoadPicture(picture);
  return picture;
}

// The photograph, and noise pictures of one pixel, a few pixels, odd edges
// and extreme shapes.
std::vector<Surface> TestPictures() {
  std::vector<Surface> pictures;
  pictures.push_back(Photograph());
  // The shapes include a single pixel, a single row, and widths that are no multiple of a tile or
  // a vector. Pictures with fewer than seven rows also meet more threads than they have rows.
  const std::pair<int, int> kSizes[] = {{1, 1}, {2, 3}, {17, 1}, {401, 399}, {1000, 7}, {3, 200}};
  unsigned seed = 11;
  // Each noise picture gets its own seed, 11 to 16, so the six do not share a sequence of colours.
  for (const auto& [w, h] : kSizes) pictures.push_back(testing::NoisePicture(w, h, seed++));
  return pictures;
}

std::string SizeName(const Surface& s) {
  return std::to_string(s.width()) + "x" + std::to_string(s.height());
}

// Thread counts that split a picture into bands of every shape, down to one
// row per band.
constexpr int kThreadCounts[] = {kAutoThreads, 1, 2, 3, 7};

// The ranks are turned into thresholds with 255 as the top value. There are six slots, so ranks
// may hold at most six matrices; slots it does not fill stay zero.
std::array<Matrix64, 6> Normalised(std::span<const Matrix64> ranks, int size) {
  std::array<Matrix64, 6> thresholds{};
  for (std::size_t k = 0; k < ranks.size(); ++k)
    NormalizeMatrix(ranks[k], thresholds[k], size, size, 255);
  return thresholds;
}

TEST(EnginesFastTest, DiagonalTileAsThePlainForm) {
  for (const Surface& source : TestPictures()) {
    for (const ChannelCounts& counts : testing::kReferenceCounts) {
      for (int n : {4, 5, 8, 13}) {
        // The plain image is made once and compared with every thread count, so all of them must
        // also agree with each other.
        const Surface expected = PlainDiagonalTile(source, counts, n);
        for (int threads : kThreadCounts) {
          Surface canvas(source.width(), source.height());
          RenderDiagonalTile(source, canvas, counts, {.n = n, .threads = threads});
          ASSERT_EQ(canvas, expected) << SizeName(source) << ", N = " << n << ", counts "
                                      << CountsName(counts) << ", threads " << threads;
        }
      }
    }
  }
}

TEST(EnginesFastTest, DiagonalTileAtEveryLevelCount) {
  // The small picture keeps the sweep over all counts affordable. Its width of 67 is a multiple of
  // neither 5 nor 16, so rows end inside both a tile and a vector.
  const Surface source = testing::NoisePicture(67, 13, 5);
  for (int n = kMinLevelCount; n <= kMaxLevelCount; ++n) {
    // The second set pairs n with 258 - n, so the channels differ except at n = 129, where red and
    // green meet; blue stays at 2.
    for (const ChannelCounts& counts : {ChannelCounts{n, n, n}, ChannelCounts{n, 258 - n, 2}}) {
      Surface canvas(source.width(), source.height());
      RenderDiagonalTile(source, canvas, counts, {.n = 5});
      ASSERT_EQ(canvas, PlainDiagonalTile(source, counts, 5)) << "counts " << CountsName(counts);
    }
  }
}

TEST(EnginesFastTest, CombiScreenAsThePlainForm) {
  for (const Surface& source : TestPictures()) {
    for (const ChannelCounts& counts : testing::kReferenceCounts) {
      const Surface expected = PlainCombiScreen(source, counts);
      Surface canvas(source.width(), source.height());
      // This call leaves the options out, so the defaults are tested as well as the explicit
      // thread counts below.
      RenderCombiScreen(source, canvas, counts);
      ASSERT_EQ(canvas, expected) << SizeName(source) << ", counts " << CountsName(counts);
      for (int threads : kThreadCounts) {
        // The canvas is reused, so it is wiped first; otherwise the correct pixels of the previous
        // run would hide any that this one failed to write.
        canvas.Fill(kWhite);
        RenderCombiScreen(source, canvas, counts, {.threads = threads});
        ASSERT_EQ(canvas, expected)
            << SizeName(source) << ", counts " << CountsName(counts) << ", threads " << threads;
      }
    }
  }
}

TEST(EnginesFastTest, WhiteNoiseAsThePlainFormAndLeavesTheSameState) {
  for (const Surface& source : TestPictures()) {
    for (const ChannelCounts& counts : testing::kReferenceCounts) {
      RandomSource plain_random;
      const Surface expected = PlainWhiteNoise(source, counts, plain_random);
      for (int threads : kThreadCounts) {
        RandomSource random;
        random.Seed(12345);  // overwritten by the engine's own seed
        Surface canvas(source.width(), source.height());
        RenderWhiteNoise(source, canvas, counts, {.random = random, .threads = threads});
        ASSERT_EQ(canvas, expected)
            << SizeName(source) << ", counts " << CountsName(counts) << ", threads " << threads;
        // With several threads no single source makes all the draws in order, so the state left
        // behind has to be compared on its own: it must be the one after width * height draws.
        ASSERT_EQ(random.state(), plain_random.state())
            << SizeName(source) << ", threads " << threads;
      }
    }
  }
}

TEST(EnginesFastTest, SupercellSelectAsThePlainFormAndLeavesTheSameState) {
  // The plain form and the engine both take thresholds, so the rank matrices are scaled once here
  // and shared.
  const std::array<Matrix64, 6> candidates3 = Normalised(kSupercellMatrices3, 3);
  const std::array<Matrix64, 6> candidates2 = Normalised(kSupercellMatrices2, 2);
  // A set only borrows its matrices through a span, so the arrays above have to outlive the loops
  // that use it.
  struct Set {
    std::span<const Matrix64> candidates;
    int size;
  };
  // The two commands' sets, and sizes whose tiles are wider than four pixels
  // or one pixel only.
  const std::array<Matrix64, 6> patterned = [] {
    // These are made-up thresholds, not ranks: the cell i = 2, j = 3 of matrix 1 holds 62 + 51 +
    // 53 = 166. Only the first 7 by 7 cells are filled, which is enough for the sizes 7, 4 and 1
    // used below.
    std::array<Matrix64, 6> m{};
    for (std::size_t k = 0; k < m.size(); ++k) {
      for (int i = 0; i < 7; ++i) {
        for (int j = 0; j < 7; ++j)
          m[k][CellIndex(i, j)] = static_cast<int>((i * 31 + j * 17 + k * 53) % 256);
      }
    }
    return m;
  }();
  // Just the first four matrices of size 2 take part. The set with one candidate always selects
  // number 0, yet it must still use one draw per tile, which the comparison of states checks.
  const Set kSets[] = {{std::span(candidates3), 3},
                       {std::span(candidates2).first(4), 2},
                       {std::span(patterned).first(5), 7},
                       {std::span(patterned).first(1), 1},
                       {std::span(patterned).first(2), 4}};
  for (const Surface& source : TestPictures()) {
    for (const Set& set : kSets) {
      for (const ChannelCounts& counts : testing::kReferenceCounts) {
        RandomSource plain_random;
        const Surface expected =
            PlainSupercellSelect(source, counts, set.candidates, set.size, plain_random);
        for (int threads : kThreadCounts) {
          // A fresh source goes in each time; both sides set their own seed, so its starting state
          // must not matter.
          RandomSource random;
          Surface canvas(source.width(), source.height());
          RenderSupercellSelect(source, canvas, counts,
                                {.candidates = set.candidates,
                                 .size = set.size,
                                 .random = random,
                                 .threads = threads});
          ASSERT_EQ(canvas, expected) << SizeName(source) << ", size " << set.size << ", counts "
                                      << CountsName(counts) << ", threads " << threads;
          // The image alone would not show a miscounted draw after the last tile, so the final
          // state is compared as well.
          ASSERT_EQ(random.state(), plain_random.state())
              << SizeName(source) << ", size " << set.size << ", threads " << threads;
        }
      }
    }
  }
}

TEST(EnginesFastTest, ModifiedRandomAsThePlainStepsWithTheSameField) {
  for (const Surface& source : TestPictures()) {
    for (const ChannelCounts& counts : testing::kReferenceCounts) {
      RandomSource plain_random;
      std::vector<std::int32_t> plain_field;
      const Surface expected = PlainModifiedRandom(source, counts, plain_random, plain_field);
      RandomSource random;
      // A field left over from a run of another size.
      std::vector<std::int32_t> field(37, -1);
      Surface canvas(source.width(), source.height());
      RenderModifiedRandom(source, canvas, counts, {.random = random, .field = field});
      ASSERT_EQ(canvas, expected) << SizeName(source) << ", counts " << CountsName(counts);
      // This compares the length as well as the smoothed values, so the field a caller reads
      // afterwards is the one the plain steps produce.
      ASSERT_EQ(field, plain_field) << SizeName(source);
      ASSERT_EQ(random.state(), plain_random.state()) << SizeName(source);
    }
  }
}

}  // namespace
}  // namespace tramelle
