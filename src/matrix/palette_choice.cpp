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
constexpr int kMaxIterations = 24;

struct WeightedColour {
  Oklab lab;
  double weight;
};

// The picture's colours with their pixel counts, sampled as the header says.
std::vector<WeightedColour> ColourCounts(const Surface& picture) {
  const std::span<const ColourWord> pixels = picture.Pixels();
  const std::size_t step = (pixels.size() + kMaxSamples - 1) / kMaxSamples;
  std::vector<ColourWord> samples;
  samples.reserve(pixels.size() / std::max<std::size_t>(step, 1) + 1);
  for (std::size_t k = 0; k < pixels.size(); k += step) samples.push_back(pixels[k]);
  std::sort(samples.begin(), samples.end());
  std::vector<WeightedColour> colours;
  for (std::size_t k = 0; k < samples.size();) {
    std::size_t end = k;
    while (end < samples.size() && samples[end] == samples[k]) ++end;
    colours.push_back({OklabOfColour(samples[k]), static_cast<double>(end - k)});
    k = end;
  }
  return colours;
}

float Axis(const Oklab& c, int axis) { return axis == 0 ? c.l : axis == 1 ? c.a : c.b; }

struct Box {
  std::size_t first;
  std::size_t end;
  double spread;  // weighted sum of squared distances from the mean
  int axis;       // the widest
};

Box MakeBox(const std::vector<WeightedColour>& colours, std::size_t first, std::size_t end) {
  std::array<double, 3> sum{};
  std::array<double, 3> squares{};
  double weight = 0;
  std::array<float, 3> low{1e9f, 1e9f, 1e9f};
  std::array<float, 3> high{-1e9f, -1e9f, -1e9f};
  for (std::size_t k = first; k < end; ++k) {
    for (int axis = 0; axis < 3; ++axis) {
      const float v = Axis(colours[k].lab, axis);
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
    spread += squares[axis] - sum[axis] * sum[axis] / weight;
    if (high[axis] - low[axis] > high[widest] - low[widest]) widest = axis;
  }
  return {first, end, end - first > 1 ? spread : -1, widest};
}

// Median cut of the colours, which it reorders, into at most `count` boxes.
std::vector<Box> MedianCut(std::vector<WeightedColour>& colours, int count) {
  std::vector<Box> boxes{MakeBox(colours, 0, colours.size())};
  while (static_cast<int>(boxes.size()) < count) {
    const auto widest = std::max_element(
        boxes.begin(), boxes.end(), [](const Box& p, const Box& q) { return p.spread < q.spread; });
    if (widest->spread < 0) break;
    const Box box = *widest;
    const auto begin = colours.begin() + static_cast<std::ptrdiff_t>(box.first);
    const auto end = colours.begin() + static_cast<std::ptrdiff_t>(box.end);
    std::sort(begin, end, [&](const WeightedColour& p, const WeightedColour& q) {
      const float a = Axis(p.lab, box.axis);
      const float b = Axis(q.lab, box.axis);
      if (a != b) return a < b;
      return std::tie(p.lab.l, p.lab.a, p.lab.b) < std::tie(q.lab.l, q.lab.a, q.lab.b);
    });
    double total = 0;
    for (auto it = begin; it != end; ++it) total += it->weight;
    double below = 0;
    std::size_t cut = box.first;
    while (cut < box.end - 1 && below + colours[cut].weight <= total / 2) {
      below += colours[cut].weight;
      ++cut;
    }
    cut = std::clamp(cut, box.first + 1, box.end - 1);
    *widest = MakeBox(colours, box.first, cut);
    boxes.push_back(MakeBox(colours, cut, box.end));
  }
  return boxes;
}

std::vector<Oklab> MeansOf(const std::vector<WeightedColour>& colours,
                           const std::vector<Box>& boxes) {
  std::vector<Oklab> means;
  for (const Box& box : boxes) {
    std::array<double, 3> sum{};
    double weight = 0;
    for (std::size_t k = box.first; k < box.end; ++k) {
      sum[0] += colours[k].weight * colours[k].lab.l;
      sum[1] += colours[k].weight * colours[k].lab.a;
      sum[2] += colours[k].weight * colours[k].lab.b;
      weight += colours[k].weight;
    }
    means.push_back({static_cast<float>(sum[0] / weight), static_cast<float>(sum[1] / weight),
                     static_cast<float>(sum[2] / weight)});
  }
  return means;
}

int NearestCentre(const std::vector<Oklab>& centres, const Oklab& c) {
  int best = 0;
  float best_distance = OklabDistanceSquared(centres[0], c);
  for (int k = 1; k < static_cast<int>(centres.size()); ++k) {
    const float d = OklabDistanceSquared(centres[static_cast<std::size_t>(k)], c);
    if (d < best_distance) {
      best_distance = d;
      best = k;
    }
  }
  return best;
}

void RefineByKMeans(const std::vector<WeightedColour>& colours, std::vector<Oklab>& centres) {
  std::vector<int> cluster(colours.size(), -1);
  for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
    bool changed = false;
    for (std::size_t k = 0; k < colours.size(); ++k) {
      const int nearest = NearestCentre(centres, colours[k].lab);
      changed = changed || nearest != cluster[k];
      cluster[k] = nearest;
    }
    if (!changed) break;
    std::vector<std::array<double, 4>> sums(centres.size());
    for (std::size_t k = 0; k < colours.size(); ++k) {
      std::array<double, 4>& sum = sums[static_cast<std::size_t>(cluster[k])];
      sum[0] += colours[k].weight * colours[k].lab.l;
      sum[1] += colours[k].weight * colours[k].lab.a;
      sum[2] += colours[k].weight * colours[k].lab.b;
      sum[3] += colours[k].weight;
    }
    for (std::size_t c = 0; c < centres.size(); ++c) {
      if (sums[c][3] == 0) continue;  // an empty cluster keeps its centre
      centres[c] = {static_cast<float>(sums[c][0] / sums[c][3]),
                    static_cast<float>(sums[c][1] / sums[c][3]),
                    static_cast<float>(sums[c][2] / sums[c][3])};
    }
  }
}

ColourWord StoredColourOf(const Oklab& c) {
  const LinearRgb linear = LinearOfOklab(c);
  return ColourOfLinear(linear);
}

}  // namespace

StatusOr<Palette> DistinctColourPalette(const Surface& picture, std::string_view source) {
  std::vector<ColourWord> colours;
  std::unordered_set<ColourWord> seen;
  for (const ColourWord c : picture.Pixels()) {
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
  if (picture.pixel_count() == 0) return Status::Error("no picture to choose colours from");
  std::vector<WeightedColour> colours = ColourCounts(picture);
  const std::vector<Box> boxes = MedianCut(colours, count);
  std::vector<Oklab> centres = MeansOf(colours, boxes);
  RefineByKMeans(colours, centres);
  std::vector<std::pair<float, ColourWord>> chosen;
  for (const Oklab& centre : centres) {
    const ColourWord c = StoredColourOf(centre);
    chosen.emplace_back(OklabOfColour(c).l, c);
  }
  std::sort(chosen.begin(), chosen.end());
  chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
  std::vector<ColourWord> palette;
  for (const auto& [lightness, c] : chosen) palette.push_back(c);
  return Palette::OfColours(palette, "the picture");
}

}  // namespace tramelle
