#include "dither/modified_random.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <span>
#include <type_traits>

#include "dither/internal/random_jump.h"
#include "dither/internal/row_decider.h"
#include "dither/internal/scaled_draws.h"
#include "dither/white_noise.h"

namespace tramelle {
namespace {

constexpr std::uint32_t kSeed = 7;

std::size_t FieldSize(int width, int height) {
  return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

// The range of each share, over every clamped value that hands it on.
struct ShareRange {
  int lowest = 0;
  int highest = 0;
  constexpr void Include(int share) {
    lowest = std::min(lowest, share);
    highest = std::max(highest, share);
  }
};
struct ShareRanges {
  ShareRange right, below, below_right;
};
constexpr ShareRanges kShareRanges = [] {
  ShareRanges ranges;
  for (int f = kFieldLow; f <= kFieldHigh; ++f) {
    const detail::FieldVisit visit = detail::VisitFieldElement(f);
    ranges.right.Include(visit.right);
    ranges.below.Include(visit.below);
    ranges.below_right.Include(visit.below_right);
  }
  return ranges;
}();

// Every value an element can hold at its visit: a starting value 10..244
// plus one share of each kind, from its left, upper and upper-left
// neighbours.
constexpr int kLowestVisit = kWhiteNoiseLow + kShareRanges.right.lowest +
                             kShareRanges.below.lowest + kShareRanges.below_right.lowest;
constexpr int kHighestVisit = kWhiteNoiseLow + kWhiteNoiseSpan - 1 + kShareRanges.right.highest +
                              kShareRanges.below.highest + kShareRanges.below_right.highest;
static_assert(kLowestVisit == -76 && kHighestVisit == 331);

// The shares an element visited at v hands on, indexed by v - kLowestVisit:
// with H = (128 - clamp(v, 10, 245)) / 2, (3H)/4 to the right, (2H)/4 below
// and H/4 below and to the right.
constexpr std::size_t kVisitValues = static_cast<std::size_t>(kHighestVisit - kLowestVisit + 1);
// The three in one object, so that a loop reaches them all from one register.
struct ShareTables {
  std::array<std::int8_t, kVisitValues> right;
  std::array<std::int8_t, kVisitValues> below;
  std::array<std::int8_t, kVisitValues> below_right;
};
constexpr ShareTables kShares = [] {
  ShareTables shares{};
  for (int v = kLowestVisit; v <= kHighestVisit; ++v) {
    const detail::FieldVisit visit = detail::VisitFieldElement(v);
    const auto i = static_cast<std::size_t>(v - kLowestVisit);
    shares.right[i] = static_cast<std::int8_t>(visit.right);
    shares.below[i] = static_cast<std::int8_t>(visit.below);
    shares.below_right[i] = static_cast<std::int8_t>(visit.below_right);
  }
  return shares;
}();

// A visit at the centre hands nothing on: what stands left of the first column.
constexpr std::uint32_t kSilentVisit = static_cast<std::uint32_t>(kFieldCentre - kLowestVisit);
static_assert(kShares.right[kSilentVisit] == 0 && kShares.below[kSilentVisit] == 0 &&
              kShares.below_right[kSilentVisit] == 0);

// The visit's steps in integer arithmetic on a clamped value c, for whole
// rows at once: H = (128 - c) / 2 truncating, and the threshold
// (9c + 32) / 10, whose division is (n * 6554) >> 16 for every n it meets;
// n < 2^16, so that is the high half of a 16-bit product.
constexpr int HalfDeviation(int clamped) { return (kFieldCentre - clamped) / 2; }
constexpr std::uint8_t ThresholdOfClamped(int clamped) {
  const auto n = static_cast<std::uint32_t>(static_cast<std::uint16_t>(9 * clamped + 32));
  return static_cast<std::uint8_t>((n * 6554u) >> 16);
}

constexpr bool IntegerFormsAreExact() {
  for (int f = kFieldLow; f <= kFieldHigh; ++f) {
    const detail::FieldVisit visit = detail::VisitFieldElement(f);
    const int half = HalfDeviation(f);
    if ((3 * half) / 4 != visit.right || (2 * half) / 4 != visit.below ||
        half / 4 != visit.below_right || ThresholdOfClamped(f) != FieldThreshold(f)) {
      return false;
    }
  }
  return true;
}
static_assert(IntegerFormsAreExact());

// Rows visited side by side: element x of each before element x + 1 of any.
// Each row's chain along x waits only for its own left neighbour and for
// values its upper row took one step earlier, so the chains of the rows run
// beside one another. A group's rows are held interleaved, element x of row
// k at kRows * x + k, which is also how the field, x-major, stores them.
constexpr std::size_t kRows = detail::kInterleavedRuns;

// Groups are stored into the field a block at a time: the 16 rows of a block
// fill one 64-byte line of each field column, so the line is written once.
constexpr std::size_t kBlockRows = 16;
constexpr std::size_t kGroupsPerBlock = kBlockRows / kRows;

struct RowGroup {
  explicit RowGroup(std::size_t width)
      : width(width),
        start(kRows * width),
        visited(kRows * width),
        clamped(kRows * width),
        thresholds(kRows * width),
        block(kBlockRows * width) {}

  std::size_t width;
  std::vector<std::uint8_t> start;       // starting values
  std::vector<std::uint16_t> visited;    // values at the visits, less kLowestVisit
  std::vector<std::int16_t> clamped;     // the same clamped: the field's values
  std::vector<std::uint8_t> thresholds;  // not interleaved: row k at k * width
  std::vector<std::int32_t> block;       // the block's values, kBlockRows per column
};

// The serial part of the pass over the first kUsed rows of a group:
// `from_above` is what the first of them receives from the row above it.
// Sums stay unsigned from kLowestVisit (a negative share wraps and comes
// back), so that each step of a chain is additions and one table load.
template <std::size_t kUsed>
void VisitRows(RowGroup& group, const std::int16_t* from_above) {
  const ShareTables& shares = kShares;
  const std::uint8_t* start = group.start.data();
  std::uint16_t* visited = group.visited.data();
  std::uint32_t from_left[kUsed] = {};
  std::uint32_t left[kUsed];  // each row's visit at x - 1
  for (std::uint32_t& l : left) l = kSilentVisit;
  for (std::size_t x = 0; x < group.width; ++x) {
    std::uint32_t v[kUsed];
    for (std::size_t k = 0; k < kUsed; ++k) {
      const int from_upper =
          k == 0 ? from_above[x] : shares.below[v[k - 1]] + shares.below_right[left[k - 1]];
      v[k] = static_cast<std::uint32_t>(start[kRows * x + k] + from_upper - kLowestVisit) +
             from_left[k];
      assert(v[k] < kVisitValues);
      from_left[k] = static_cast<std::uint32_t>(shares.right[v[k]]);
      visited[kRows * x + k] = static_cast<std::uint16_t>(v[k]);
    }
    for (std::size_t k = 0; k < kUsed; ++k) left[k] = v[k];
  }
}

void VisitRows(RowGroup& group, int rows, const std::int16_t* from_above) {
  constexpr void (*kVisit[kRows])(RowGroup&, const std::int16_t*) = {VisitRows<1>, VisitRows<2>,
                                                                     VisitRows<3>, VisitRows<4>};
  kVisit[rows - 1](group, from_above);
}

// The rest is free of chains and done for all rows of a group at once (rows
// past the picture's end are worked out too, and never used), in 16-bit
// lanes where the values fit, so that the compiler's vectors hold more.
void ClampVisits(RowGroup& group) {
  constexpr auto kLow = static_cast<std::int16_t>(kFieldLow);
  constexpr auto kHigh = static_cast<std::int16_t>(kFieldHigh);
  for (std::size_t i = 0; i < group.visited.size(); ++i) {
    const auto v = static_cast<std::int16_t>(group.visited[i] + kLowestVisit);
    group.clamped[i] = std::clamp(v, kLow, kHigh);
  }
}

void RowThresholds(RowGroup& group) {
  const std::int16_t* clamped = group.clamped.data();
  std::uint8_t* thresholds = group.thresholds.data();
  const std::size_t width = group.width;
  for (std::size_t x = 0; x < width; ++x, clamped += kRows) {
    for (std::size_t k = 0; k < kRows; ++k)
      thresholds[k * width + x] = ThresholdOfClamped(clamped[k]);
  }
}

// What the row below row k receives; shares past the last column fall off.
void HandDown(const RowGroup& group, std::size_t k, std::vector<std::int16_t>& from_above) {
  const std::int16_t* clamped = group.clamped.data() + k;
  for (std::size_t x = 0; x < group.width; ++x) {
    from_above[x] = static_cast<std::int16_t>((2 * HalfDeviation(clamped[kRows * x])) / 4);
  }
  for (std::size_t x = 1; x < group.width; ++x) {
    from_above[x] =
        static_cast<std::int16_t>(from_above[x] + HalfDeviation(clamped[kRows * (x - 1)]) / 4);
  }
}

// Group g of a block into its place in the block's columns.
void AddToBlock(RowGroup& group, std::size_t g) {
  std::int32_t* column = group.block.data() + kRows * g;
  const std::int16_t* clamped = group.clamped.data();
  for (std::size_t x = 0; x < group.width; ++x, column += kBlockRows, clamped += kRows) {
    for (std::size_t k = 0; k < kRows; ++k) column[k] = clamped[k];
  }
}

// The block's first `rows` rows into the field, whose column x holds rows
// y0.. side by side.
void StoreBlock(const RowGroup& group, int rows, std::vector<std::int32_t>& field, int y0,
                int height) {
  const auto copy = [&](auto bytes) {
    for (std::size_t x = 0; x < group.width; ++x) {
      std::memcpy(field.data() + FieldIndex(static_cast<int>(x), y0, height),
                  group.block.data() + kBlockRows * x, bytes);
    }
  };
  // A whole block's copy has a fixed size and becomes a few moves per column.
  if (rows == static_cast<int>(kBlockRows)) {
    return copy(std::integral_constant<std::size_t, kBlockRows * sizeof(std::int32_t)>{});
  }
  copy(static_cast<std::size_t>(rows) * sizeof(std::int32_t));
}

// The pass and the decisions, a band of rows at a time from the top; what
// the last row of a band hands down and the state of the draws carry over
// to the next band.
class ModifiedRandomRows final : public RowBandRenderer {
 public:
  ModifiedRandomRows(int width, std::uint32_t seeded, const ChannelCounts& counts, Light light,
                     double strength)
      : decider_(counts, light, strength),
        width_(static_cast<std::size_t>(width)),
        next_row_(detail::RandomSteps(width_)),
        group_(width_),
        from_above_(width_, 0),  // nothing above the first row
        seeded_(seeded),
        state_(seeded) {}

  // The same pass handing each row's thresholds to `decide`.
  ModifiedRandomRows(int width, std::uint32_t seeded, ThresholdRowDecision decide)
      : ModifiedRandomRows(width, seeded, ChannelCounts{2, 2, 2}, Light::kSrgb, kFullStrength) {
    decide_ = std::move(decide);
  }

  bool AnyOrder() const override { return false; }

  void Rewind() override {
    std::fill(from_above_.begin(), from_above_.end(), std::int16_t{0});
    state_ = seeded_;
    rows_done_ = 0;
  }

  void RenderBand(int first_row, int rows, std::span<const ColourWord> in,
                  std::span<ColourWord> out) override {
    Render(first_row, rows, in, out, nullptr, 0);
  }

  // The same, storing the field of a picture `height` rows high as well:
  // for a band that is the whole picture.
  void Render(int first_row, int rows, std::span<const ColourWord> in, std::span<ColourWord> out,
              std::vector<std::int32_t>* field, int height) {
    assert(first_row == rows_done_);
    const int end_row = first_row + rows;
    for (int y0 = first_row; y0 < end_row; y0 += static_cast<int>(kRows)) {
      const int used = std::min(static_cast<int>(kRows), end_row - y0);
      std::array<std::uint32_t, kRows> row_states;
      for (std::uint32_t& row_state : row_states) {
        row_state = state_;
        state_ = next_row_(state_);
      }
      // Rows past the band's end get draws too, and are never visited; the
      // next group starts with the draws of its own first row.
      state_ = row_states[static_cast<std::size_t>(used - 1)];
      state_ = next_row_(state_);
      detail::InterleavedScaledDraws(row_states, detail::kWhiteNoiseScale, group_.start,
                                     decider_.instruction_set());
      VisitRows(group_, used, from_above_.data());
      ClampVisits(group_);
      RowThresholds(group_);
      for (int k = 0; k < used; ++k) {
        const std::size_t at = static_cast<std::size_t>(y0 - first_row + k) * width_;
        const auto thresholds =
            std::span(group_.thresholds).subspan(static_cast<std::size_t>(k) * width_, width_);
        if (decide_) {
          decide_(thresholds, in.subspan(at, width_), out.subspan(at, width_));
        } else {
          decider_.DecideByThresholds(in.subspan(at, width_), thresholds, out.subspan(at, width_));
        }
      }
      HandDown(group_, static_cast<std::size_t>(used - 1), from_above_);
      if (field != nullptr) StoreGroup(y0, used, *field, height);
    }
    rows_done_ = end_row;
  }

 private:
  // Groups start every kRows rows from row 0 here.
  void StoreGroup(int y0, int used, std::vector<std::int32_t>& field, int height) {
    const auto in_block = static_cast<std::size_t>(y0) % kBlockRows / kRows;
    AddToBlock(group_, in_block);
    if (in_block + 1 == kGroupsPerBlock || y0 + used == height) {
      const int block_y0 = y0 - static_cast<int>(in_block * kRows);
      StoreBlock(group_, y0 + used - block_y0, field, block_y0, height);
    }
  }

  detail::RowDecider decider_;
  ThresholdRowDecision decide_;  // when set, instead of decider_
  std::size_t width_;
  detail::AffineStep next_row_;
  RowGroup group_;
  std::vector<std::int16_t> from_above_;
  std::uint32_t seeded_;  // the state before row 0's first draw
  std::uint32_t state_;   // before the next group's first draw
  int rows_done_ = 0;
};

}  // namespace

std::unique_ptr<RowBandRenderer> MakeModifiedRandomBands(int width, int height,
                                                         const ChannelCounts& counts,
                                                         RandomSource& random, Light light,
                                                         double strength) {
  random.Seed(kSeed);
  const std::uint32_t seeded = random.state();
  random.Seed(detail::RandomSteps(FieldSize(width, height))(seeded));
  return std::make_unique<ModifiedRandomRows>(width, seeded, counts, light, strength);
}

std::unique_ptr<RowBandRenderer> MakeModifiedRandomThresholdBands(int width, int height,
                                                                  RandomSource& random,
                                                                  ThresholdRowDecision decide) {
  random.Seed(kSeed);
  const std::uint32_t seeded = random.state();
  random.Seed(detail::RandomSteps(FieldSize(width, height))(seeded));
  return std::make_unique<ModifiedRandomRows>(width, seeded, std::move(decide));
}

void RenderModifiedRandom(const Surface& source, Surface& canvas, const ChannelCounts& counts,
                          const ModifiedRandomParams& params) {
  assert(source.SameSize(canvas));
  const int height = source.height();
  std::vector<std::int32_t>& field = params.field;
  // Every element is written before it is read.
  field.resize(FieldSize(source.width(), height));
  RandomSource& random = params.random;
  random.Seed(kSeed);
  ModifiedRandomRows rows(source.width(), random.state(), counts, params.light, params.strength);
  rows.Render(0, height, source.Pixels(), canvas.Pixels(), &field, height);
  // One draw per pixel, whatever the group of the last rows drew beyond.
  random.Seed(detail::RandomSteps(source.pixel_count())(random.state()));
}

}  // namespace tramelle
