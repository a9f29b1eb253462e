// Rows of R, G, B samples and colour words converted both ways: the loops by
// byte shuffles against the portable ones, at every length around their
// rounds, never touching a byte past the row.
#include "picture/rgb_samples.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace tramelle {
namespace {

constexpr std::uint8_t kGuard = 0xA5;
constexpr ColourWord kGuardWord = 0xA5A5A5A5u;

std::vector<std::uint8_t> RandomBytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> bytes(n);
  for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(rng());
  return bytes;
}

template <bool kBlueFirst>
void ExpectBothWaysAsPortable(std::size_t n) {
  SCOPED_TRACE(testing::Message() << n << " pixels, blue first " << kBlueFirst);
  const std::vector<std::uint8_t> rgb = RandomBytes(3 * n, static_cast<std::uint32_t>(n));
  std::vector<ColourWord> words(n + 8, kGuardWord);
  std::vector<ColourWord> portable_words(n + 8, kGuardWord);
  RgbToWords<kBlueFirst>(rgb.data(), words.data(), n);
  detail::RgbToWordsPortable<kBlueFirst>(rgb.data(), portable_words.data(), n);
  EXPECT_EQ(words, portable_words);
  for (std::size_t x = 0; x < n; ++x) {
    const std::uint8_t* p = rgb.data() + 3 * x;
    const ColourWord expected =
        kBlueFirst ? PackColour(p[2], p[1], p[0]) : PackColour(p[0], p[1], p[2]);
    ASSERT_EQ(words[x], expected) << "pixel " << x;
  }
  for (std::size_t x = n; x < words.size(); ++x) ASSERT_EQ(words[x], kGuardWord);

  // Back, from words whose top byte is not 0: it is dropped.
  for (std::size_t x = 0; x < n; ++x) words[x] |= 0x5B000000u;
  std::vector<std::uint8_t> back(3 * n + 24, kGuard);
  std::vector<std::uint8_t> portable_back(back.size(), kGuard);
  WordsToRgb<kBlueFirst>(words.data(), back.data(), n);
  detail::WordsToRgbPortable<kBlueFirst>(words.data(), portable_back.data(), n);
  EXPECT_EQ(back, portable_back);
  EXPECT_TRUE(std::equal(rgb.begin(), rgb.end(), back.begin()));
  for (std::size_t k = 3 * n; k < back.size(); ++k) ASSERT_EQ(back[k], kGuard);
}

TEST(RgbSamples, BothWaysAsThePortableLoopsAtEveryLength) {
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 70; ++n) lengths.push_back(n);
  lengths.insert(lengths.end(), {255, 256, 257, 8000});
  for (const std::size_t n : lengths) {
    ExpectBothWaysAsPortable<false>(n);
    ExpectBothWaysAsPortable<true>(n);
  }
}

}  // namespace
}  // namespace tramelle
