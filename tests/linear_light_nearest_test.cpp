// The nearest entry in linear light that error diffusion to a palette uses,
// against the full search it stands for.
#include "dither/internal/linear_light_nearest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace tramelle::detail {
namespace {

using Colours = std::vector<Lin16Colour>;

// The lowest index among the entries at the least squared distance.
int FullSearch(const Colours& entries, const Lin16Colour& wanted) {
  int best = 0;
  std::int64_t best_distance = INT64_MAX;
  for (std::size_t k = 0; k < entries.size(); ++k) {
    std::int64_t distance = 0;
    for (std::size_t c = 0; c < 3; ++c) {
      const std::int64_t d = wanted[c] - entries[k][c];
      distance += d * d;
    }
    if (distance < best_distance) {
      best_distance = distance;
      best = static_cast<int>(k);
    }
  }
  return best;
}

Colours RandomColours(int count, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::int32_t> value(0, 65535);
  Colours colours;
  for (int k = 0; k < count; ++k) colours.push_back({value(random), value(random), value(random)});
  return colours;
}

// Every colour asked lies in the entries' box widened by its size on either
// side, as the diffusion's wanted colours do.
struct Box {
  Lin16Colour low{};
  Lin16Colour high{};
};

Box WidenedBox(const Colours& entries) {
  Box box{{65535, 65535, 65535}, {0, 0, 0}};
  for (const Lin16Colour& e : entries) {
    for (std::size_t c = 0; c < 3; ++c) {
      box.low[c] = std::min(box.low[c], e[c]);
      box.high[c] = std::max(box.high[c], e[c]);
    }
  }
  for (std::size_t c = 0; c < 3; ++c) {
    const std::int32_t span = box.high[c] - box.low[c];
    box.low[c] -= span;
    box.high[c] += span;
  }
  return box;
}

// Colours at random in the box; colours a level or two either side of each
// cell's edges on one channel (the others at random), where a cell's bounds
// and the rounding of a colour to its cell must agree; and colours around
// the points halfway between two entries.
Colours AskedColours(const Colours& entries, const Box& box, std::uint32_t seed) {
  std::mt19937 random(seed);
  const auto in_box = [&](std::size_t c) {
    return std::uniform_int_distribution<std::int32_t>(box.low[c], box.high[c])(random);
  };
  Colours asked;
  for (int i = 0; i < 20000; ++i) asked.push_back({in_box(0), in_box(1), in_box(2)});
  for (std::size_t c = 0; c < 3; ++c) {
    const std::int64_t width = std::int64_t{box.high[c]} - box.low[c] + 1;
    for (int at = 0; at <= LinearLightNearest::kGrid; ++at) {
      for (int d = -2; d <= 2; ++d) {
        const std::int64_t v = box.low[c] + at * width / LinearLightNearest::kGrid + d;
        if (v < box.low[c] || v > box.high[c]) continue;
        Lin16Colour colour{in_box(0), in_box(1), in_box(2)};
        colour[c] = static_cast<std::int32_t>(v);
        asked.push_back(colour);
      }
    }
  }
  // Around the point halfway between two entries, where they tie or nearly
  // so and a cell's bounds decide which it keeps.
  const std::size_t pairs_of = std::min<std::size_t>(entries.size(), 24);
  for (std::size_t j = 0; j < pairs_of; ++j) {
    for (std::size_t k = j + 1; k < pairs_of; ++k) {
      for (int d = 0; d < 125; ++d) {
        Lin16Colour colour{};
        for (std::size_t c = 0; c < 3; ++c) {
          const int offset = (c == 0 ? d : c == 1 ? d / 5 : d / 25) % 5 - 2;
          colour[c] =
              std::clamp((entries[j][c] + entries[k][c]) / 2 + offset, box.low[c], box.high[c]);
        }
        asked.push_back(colour);
      }
    }
  }
  asked.push_back(box.low);
  asked.push_back(box.high);
  return asked;
}

TEST(LinearLightNearestTest, ChoosesAsTheFullSearchDoes) {
  Colours greys;
  for (int k = 0; k < 16; ++k) greys.push_back({k * 4369, k * 4369, k * 4369});
  struct Case {
    std::string name;
    Colours entries;
  };
  const Case kCases[] = {
      {"black and white", {{0, 0, 0}, {65535, 65535, 65535}}},
      {"one colour", {{30000, 2000, 60000}}},
      // Repeated entries and colours halfway between two: ties, which the
      // lowest index wins.
      {"ties",
       {{1000, 1000, 1000},
        {3000, 1000, 1000},
        {1000, 1000, 1000},
        {5000, 1000, 1000},
        {3000, 3000, 1000},
        {5000, 3000, 1000}}},
      {"sixteen greys", greys},
      {"one level on blue", {{0, 0, 500}, {40000, 9000, 500}, {12000, 60000, 500}}},
      {"sixteen colours", RandomColours(16, 7)},
      // Cells where more entries than a cell word holds can be nearest.
      {"256 colours", RandomColours(256, 11)},
  };
  for (const Case& c : kCases) {
    const Box box = WidenedBox(c.entries);
    const LinearLightNearest nearest(c.entries, box.low, box.high);
    int differ = 0;
    for (const Lin16Colour& wanted : AskedColours(c.entries, box, 3)) {
      const int want = FullSearch(c.entries, wanted);
      if (nearest(wanted) != want && ++differ <= 3) {
        ADD_FAILURE() << c.name << ": (" << wanted[0] << ", " << wanted[1] << ", " << wanted[2]
                      << ") took " << nearest(wanted) << ", nearest is " << want;
      }
    }
    EXPECT_EQ(differ, 0) << c.name;
  }
}

// The colours halfway between two entries on a line: every one a tie, or a
// level off it, each side's own entry.
TEST(LinearLightNearestTest, TiesGoToTheLowerIndexAndNeighboursToTheirSide) {
  const Colours entries{{20000, 100, 100}, {10000, 100, 100}, {30000, 100, 100}};
  const Box box = WidenedBox(entries);
  const LinearLightNearest nearest(entries, box.low, box.high);
  struct Case {
    std::int32_t red;
    int entry;
  };
  const Case kCases[] = {{15000, 0}, {14999, 1}, {15001, 0}, {25000, 0}, {25001, 2}, {24999, 0}};
  for (const Case& c : kCases) {
    EXPECT_EQ(nearest({c.red, 100, 100}), c.entry) << c.red;
  }
}

}  // namespace
}  // namespace tramelle::detail
