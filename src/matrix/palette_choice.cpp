/*
 * Builds palettes from a picture, either by listing its distinct colours or by clustering them.
 * For clustering, the pixels are first reduced to weighted bins that carry both Oklab and
 * linear-light coordinates. A pointer to member selects which of the two a step works in, so the
 * same median cut serves both spaces while the refinement stays in linear light. Boxes are index
 * ranges into the colour list, so they hold only for the list in the order the cut left it.
 */
#include "matrix/palette_choice.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <string>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "matrix/oklab.h"

namespace tramelle {
namespace {

constexpr std::size_t kMaxSamples = std::size_t{1} << 20;
constexpr int kMaxIterations = 48;

// A colour's three coordinates in one space or another.
struct Point {
  float x = 0;
  float y = 0;
  float z = 0;
};

float DistanceSquared(const Point& p, const Point& q) {
  const float dx = p.x - q.x;
  const float dy = p.y - q.y;
  const float dz = p.z - q.z;
  return dx * dx + dy * dy + dz * dz;
}

struct WeightedColour {
  Point lab;     // Oklab's L, a, b
  Point linear;  // linear light's r, g, b
  double weight;
};

// The picture's colours in bins of 64 levels a channel (the top six bits),
// each bin as the mean colour of its pixels in linear light and their
// count, the pixels sampled as the header says.
std::vector<WeightedColour> ColourCounts(const Surface& picture) {
  struct Bin {
    double r = 0, g = 0, b = 0;
    double count = 0;
  };
  std::vector<Bin> bins(std::size_t{1} << 18);
  const std::span<const ColourWord> pixels = picture.Pixels();
  // Division rounded up: 2^20 pixels give step 1, one pixel more gives step 2. An empty picture
  // gives step 0, but then the loop does not run.
  const std::size_t step = (pixels.size() + kMaxSamples - 1) / kMaxSamples;
  for (std::size_t k = 0; k < pixels.size(); k += step) {
    const ColourWord c = pixels[k];
    // Packs the top six bits of the three low bytes into an 18-bit index, so it stays below the
    // 2^18 bins whatever the top byte holds. For 0x00FF8004 the parts are 0x1, 0x800 and 0x3F000,
    // which make bin 0x3F801.
    Bin& bin = bins[(c >> 2 & 0x3Fu) | (c >> 4 & 0xFC0u) | (c >> 6 & 0x3F000u)];
    bin.r += LinearOf(RedOf(c));
    bin.g += LinearOf(GreenOf(c));
    bin.b += LinearOf(BlueOf(c));
    bin.count += 1;
  }
  std::vector<WeightedColour> colours;
  for (const Bin& bin : bins) {
    // Skipping empty bins avoids a division by zero and leaves every weight at 1 or more, which
    // the later divisions by summed weights rely on.
    if (bin.count == 0) continue;
    const LinearRgb linear{static_cast<float>(bin.r / bin.count),
                           static_cast<float>(bin.g / bin.count),
                           static_cast<float>(bin.b / bin.count)};
    // Taken from the mean, not averaged over the pixels: the cube roots make Oklab non-linear, so
    // both sets of coordinates describe the same colour only this way.
    const Oklab lab = OklabOf(linear);
    colours.push_back({{lab.l, lab.a, lab.b}, {linear.r, linear.g, linear.b}, bin.count});
  }
  return colours;
}

float Axis(const Point& c, int axis) { return axis == 0 ? c.x : axis == 1 ? c.y : c.z; }

struct Box {
  std::size_t first;
  std::size_t end;
  double spread;  // weighted sum of squared distances from the mean
  int axis;       // the widest
};

// Measures the colours in [first, end) in the coordinates `space` points at. The range must not be
// empty, since the sums are divided by its weight.
Box MakeBox(const std::vector<WeightedColour>& colours, Point WeightedColour::*space,
            std::size_t first, std::size_t end) {
  std::array<double, 3> sum{};
  std::array<double, 3> squares{};
  double weight = 0;
  std::array<float, 3> low{1e9f, 1e9f, 1e9f};
  std::array<float, 3> high{-1e9f, -1e9f, -1e9f};
  for (std::size_t k = first; k < end; ++k) {
    for (int axis = 0; axis < 3; ++axis) {
      const float v = Axis(colours[k].*space, axis);
      sum[axis] += colours[k].weight * v;
      squares[axis] += colours[k].weight * v * v;
      low[axis] = std::min(low[axis], v);
      high[axis] = std::max(high[axis], v);
    }
    weight += colours[k].weight;
  }
  double spread = 0;
  int widest = 0;
  for (int axis = 0; axis < 3; ++axis) {
    // The squared distances from the mean, found in one pass without knowing the mean beforehand.
    // Weights 1 and 3 at 0 and 4 give squares 48, sum 12 and weight 4, so 48 - 144 / 4 = 12, the
    // same as 1 * 9 + 3 * 1 around the mean 3.
    spread += squares[axis] - sum[axis] * sum[axis] / weight;
    if (high[axis] - low[axis] > high[widest] - low[widest]) widest = axis;
  }
  // A box of one bin cannot be cut; -1 ranks it below the others and tells MedianCut to stop once
  // it is the largest left.
  return {first, end, end - first > 1 ? spread : -1, widest};
}

// Median cut of the colours, which it reorders, into at most `count` boxes.
std::vector<Box> MedianCut(std::vector<WeightedColour>& colours, Point WeightedColour::*space,
                           int count) {
  std::vector<Box> boxes{MakeBox(colours, space, 0, colours.size())};
  while (static_cast<int>(boxes.size()) < count) {
    const auto widest = std::max_element(
        boxes.begin(), boxes.end(), [](const Box& p, const Box& q) { return p.spread < q.spread; });
    if (widest->spread < 0) break;
    // A copy, because the entry is overwritten below while the old bounds are still needed for the
    // upper half.
    const Box box = *widest;
    const auto begin = colours.begin() + static_cast<std::ptrdiff_t>(box.first);
    const auto end = colours.begin() + static_cast<std::ptrdiff_t>(box.end);
    std::sort(begin, end, [&](const WeightedColour& p, const WeightedColour& q) {
      const Point& pc = p.*space;
      const Point& qc = q.*space;
      const float a = Axis(pc, box.axis);
      const float b = Axis(qc, box.axis);
      // Ties on the axis are settled by all three coordinates, so the result for distinct points
      // does not hang on std::sort, which is not stable.
      if (a != b) return a < b;
      return std::tie(pc.x, pc.y, pc.z) < std::tie(qc.x, qc.y, qc.z);
    });
    double total = 0;
    for (auto it = begin; it != end; ++it) total += it->weight;
    double below = 0;
    std::size_t cut = box.first;
    // Advances while the lower part holds at most half the weight. Weights 1, 1, 5, 1 have half 4:
    // the first two go below, and the 5 would make 7, so the cut falls before it.
    while (cut < box.end - 1 && below + colours[cut].weight <= total / 2) {
      below += colours[cut].weight;
      ++cut;
    }
    // Keeps both halves non-empty. With weights 5, 1 the loop stops at once, at box.first, and the
    // cut moves up by one.
    cut = std::clamp(cut, box.first + 1, box.end - 1);
    *widest = MakeBox(colours, space, box.first, cut);
    // This may reallocate the boxes and invalidate `widest`, so the lower half has to be stored
    // before it.
    boxes.push_back(MakeBox(colours, space, cut, box.end));
  }
  return boxes;
}

// The weighted means of the boxes' colours in the coordinates `space`
// points at.
std::vector<Point> MeansOf(const std::vector<WeightedColour>& colours,
                           const std::vector<Box>& boxes, Point WeightedColour::*space) {
  // `space` need not be the one the boxes were cut in, but `colours` must be the list MedianCut
  // reordered.
  std::vector<Point> means;
  for (const Box& box : boxes) {
    std::array<double, 3> sum{};
    double weight = 0;
    for (std::size_t k = box.first; k < box.end; ++k) {
      const Point& c = colours[k].*space;
      sum[0] += colours[k].weight * c.x;
      sum[1] += colours[k].weight * c.y;
      sum[2] += colours[k].weight * c.z;
      weight += colours[k].weight;
    }
    means.push_back({static_cast<float>(sum[0] / weight), static_cast<float>(sum[1] / weight),
                     static_cast<float>(sum[2] / weight)});
  }
  return means;
}

// The strict comparison leaves a tie with the lower index. `centres` must not be empty.
int NearestCentre(const std::vector<Point>& centres, const Point& c) {
  int best = 0;
  float best_distance = DistanceSquared(centres[0], c);
  for (int k = 1; k < static_cast<int>(centres.size()); ++k) {
    const float d = DistanceSquared(centres[static_cast<std::size_t>(k)], c);
    if (d < best_distance) {
      best_distance = d;
      best = k;
    }
  }
  return best;
}

// Lloyd's iterations on the centres; returns the weighted sum of squared
// distances of the colours from their nearest centres at the end.
double RefineByKMeans(const std::vector<WeightedColour>& colours, Point WeightedColour::*space,
                      std::vector<Point>& centres) {
  // No centre has index -1, so the first pass counts as a change and the centres are moved at
  // least once.
  std::vector<int> cluster(colours.size(), -1);
  for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
    bool changed = false;
    for (std::size_t k = 0; k < colours.size(); ++k) {
      const int nearest = NearestCentre(centres, colours[k].*space);
      changed = changed || nearest != cluster[k];
      cluster[k] = nearest;
    }
    // The same clusters would give the same means again, so the centres are already settled.
    if (!changed) break;
    std::vector<std::array<double, 4>> sums(centres.size());
    for (std::size_t k = 0; k < colours.size(); ++k) {
      std::array<double, 4>& sum = sums[static_cast<std::size_t>(cluster[k])];
      const Point& c = colours[k].*space;
      sum[0] += colours[k].weight * c.x;
      sum[1] += colours[k].weight * c.y;
      sum[2] += colours[k].weight * c.z;
      sum[3] += colours[k].weight;
    }
    for (std::size_t c = 0; c < centres.size(); ++c) {
      if (sums[c][3] == 0) continue;  // an empty cluster keeps its centre
      centres[c] = {static_cast<float>(sums[c][0] / sums[c][3]),
                    static_cast<float>(sums[c][1] / sums[c][3]),
                    static_cast<float>(sums[c][2] / sums[c][3])};
    }
  }
  // The nearest centres are looked up afresh, because after the last permitted iteration the
  // centres have moved since `cluster` was filled.
  double squares = 0;
  for (const WeightedColour& colour : colours) {
    const Point& c = colour.*space;
    squares += colour.weight *
               DistanceSquared(c, centres[static_cast<std::size_t>(NearestCentre(centres, c))]);
  }
  return squares;
}

// Median cut in the coordinates `cut_in`, refined in linear light: the
// centres in linear light and their error.
std::pair<std::vector<Point>, double> Clusters(std::vector<WeightedColour> colours,
                                               Point WeightedColour::*cut_in, int count) {
  // The cut reorders this function's own copy of the colours, so the caller's list stays as it was
  // for a second run.
  const std::vector<Box> boxes = MedianCut(colours, cut_in, count);
  std::vector<Point> centres = MeansOf(colours, boxes, &WeightedColour::linear);
  const double squares = RefineByKMeans(colours, &WeightedColour::linear, centres);
  return {std::move(centres), squares};
}

}  // namespace

StatusOr<Palette> DistinctColourPalette(const Surface& picture, std::string_view source) {
  std::vector<ColourWord> colours;
  std::unordered_set<ColourWord> seen;
  for (const ColourWord c : picture.Pixels()) {
    // Repeats are passed over before the size check, so a picture of exactly 256 colours is
    // accepted however often they recur; only a 257th is refused.
    if (!seen.insert(c).second) continue;
    if (colours.size() == static_cast<std::size_t>(kMaxPaletteSize)) {
      return Status::Error(std::string(source) +
                           ": more than 256 distinct colours, too many for a palette");
    }
    colours.push_back(c);
  }
  return Palette::OfColours(colours, source);
}

StatusOr<Palette> ChoosePalette(const Surface& picture, int count) {
  if (count < kMinChosenColours || count > kMaxChosenColours) {
    return Status::Error("a palette from the picture has 2..256 colours, not " +
                         std::to_string(count));
  }
  // Without pixels there would be no bins, and the first box would divide by a weight of zero.
  if (picture.pixel_count() == 0) return Status::Error("no picture to choose colours from");
  const std::vector<WeightedColour> colours = ColourCounts(picture);
  auto [centres, squares] = Clusters(colours, &WeightedColour::lab, count);
  auto [linear_centres, linear_squares] = Clusters(colours, &WeightedColour::linear, count);
  // Both errors are measured in linear light, so they can be compared although the cuts were made
  // in different spaces.
  if (linear_squares < squares) centres = std::move(linear_centres);
  std::vector<std::pair<float, ColourWord>> chosen;
  for (const Point& centre : centres) {
    const ColourWord c = ColourOfLinear({centre.x, centre.y, centre.z});
    // The lightness is that of the rounded stored colour, not of the centre, so centres that round
    // to one colour get identical pairs. Sorting then puts these side by side, as std::unique
    // needs, and orders different colours of equal lightness by their word.
    chosen.emplace_back(OklabOfColour(c).l, c);
  }
  std::sort(chosen.begin(), chosen.end());
  chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
  std::vector<ColourWord> palette;
  for (const auto& [lightness, c] : chosen) palette.push_back(c);
  return Palette::OfColours(palette, "the picture");
}

}  // namespace tramelle
