// The methods written out plainly, from their closed forms, pixel by pixel:
// the references the engines are checked against.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "dither/modified_random.h"
#include "dither/supercell_select.h"
#include "dither/white_noise.h"
#include "engine_reference.h"
#include "matrix/combi_pattern.h"
#include "matrix/matrix_store.h"
#include "matrix/random_source.h"

namespace tramelle::testing {

// The modified-random field's two steps written out plainly. Fill: `field`
// resized to width x height and filled with the thresholds a white-noise run
// of the same size would use, pixel for pixel: seeded with 7, one draw per
// element in raster order.
inline void FillThresholdField(std::vector<std::int32_t>& field, int width, int height,
                               RandomSource& random) {
  field.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  random.Seed(7);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      field[FieldIndex(x, y, height)] = WhiteNoiseThreshold(random.Next());
    }
  }
}

// Smooth: the one pass over a field of width x height.
inline void SmoothThresholdField(std::vector<std::int32_t>& field, int width, int height) {
  for (int y = 0; y < height; ++y) {
    const bool has_below = y + 1 < height;
    for (int x = 0; x < width; ++x) {
      const detail::FieldVisit visit = detail::VisitFieldElement(field[FieldIndex(x, y, height)]);
      field[FieldIndex(x, y, height)] = visit.value;
      const bool has_right = x + 1 < width;
      if (has_right) field[FieldIndex(x + 1, y, height)] += visit.right;
      if (has_below) field[FieldIndex(x, y + 1, height)] += visit.below;
      if (has_right && has_below) field[FieldIndex(x + 1, y + 1, height)] += visit.below_right;
    }
  }
}

// The method written out plainly from the closed form of the offsets:
// k = CombiScreenIndex(x, y) + 4 * ((x + 2y) mod 5), threshold (k + 1) * 255 / 21.
inline Surface PlainCombiScreen(const Surface& source, const ChannelCounts& counts) {
  Surface out(source.width(), source.height());
  for (int y = 0; y < source.height(); ++y) {
    for (int x = 0; x < source.width(); ++x) {
      const int k = CombiScreenIndex(x, y) + 4 * ((x + 2 * y) % 5);
      out.SetPixel(x, y, PlainDecide(source.Pixel(x, y), counts, (k + 1) * 255 / 21));
    }
  }
  return out;
}

// The method written out plainly from the closed form of the carried start:
// j = ((x + (N - 3) * y) mod N) + 1, threshold j * 255 / (N + 1).
inline Surface PlainDiagonalTile(const Surface& source, const ChannelCounts& counts, int n) {
  Surface out(source.width(), source.height());
  for (int y = 0; y < source.height(); ++y) {
    for (int x = 0; x < source.width(); ++x) {
      const int j = (x + (n - 3) * y) % n + 1;
      out.SetPixel(x, y, PlainDecide(source.Pixel(x, y), counts, j * 255 / (n + 1)));
    }
  }
  return out;
}

inline int TruncatingQuarter(int a) { return a / 4; }

// The method written out plainly, in integer forms and with the shares that
// fall past the last column or row collected in a margin nothing reads.
inline Surface PlainModifiedRandom(const Surface& source, const ChannelCounts& counts) {
  const int w = source.width();
  const int h = source.height();
  std::vector<std::vector<int>> field(static_cast<std::size_t>(w + 1),
                                      std::vector<int>(static_cast<std::size_t>(h + 1), 0));
  auto at = [&](int x, int y) -> int& {
    return field[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)];
  };
  RandomSource random;
  random.Seed(7);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) at(x, y) = 10 + (random.Next() * 235) / 32768;
  }
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      at(x, y) = std::clamp(at(x, y), 10, 245);
      const int half = (128 - at(x, y)) / 2;
      at(x + 1, y) += TruncatingQuarter(3 * half);
      at(x, y + 1) += TruncatingQuarter(2 * half);
      at(x + 1, y + 1) += TruncatingQuarter(half);
    }
  }
  Surface out(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      out.SetPixel(x, y, PlainDecide(source.Pixel(x, y), counts, (9 * at(x, y) + 32) / 10));
    }
  }
  return out;
}

// The method written out plainly: one draw per tile, the candidate
// (r * count) / 32768, thresholds ((rank + 1) * 255) / (size * size + 1).
inline Surface PlainSupercellSelect(const Surface& source, const ChannelCounts& counts,
                                    std::span<const Matrix64> ranks, int size) {
  Surface out(source.width(), source.height());
  RandomSource random;
  random.Seed(7);
  const int count = static_cast<int>(ranks.size());
  for (int tile_y = 0; tile_y < source.height(); tile_y += size) {
    for (int tile_x = 0; tile_x < source.width(); tile_x += size) {
      const Matrix64& m = ranks[static_cast<std::size_t>((random.Next() * count) / 32768)];
      for (int i = 0; i < size; ++i) {
        for (int j = 0; j < size; ++j) {
          const int x = tile_x + i;
          const int y = tile_y + j;
          if (x >= source.width() || y >= source.height()) continue;
          const int t = ((m[CellIndex(i, j)] + 1) * 255) / (size * size + 1);
          out.SetPixel(x, y, PlainDecide(source.Pixel(x, y), counts, t));
        }
      }
    }
  }
  return out;
}

// The method written out plainly: pixels in raster order, each threshold
// 10 + (r * 235) / 32768 of its own draw.
inline Surface PlainWhiteNoise(const Surface& source, const ChannelCounts& counts) {
  Surface out(source.width(), source.height());
  RandomSource random;
  random.Seed(7);
  for (int y = 0; y < source.height(); ++y) {
    for (int x = 0; x < source.width(); ++x) {
      const int t = 10 + (random.Next() * 235) / 32768;
      out.SetPixel(x, y, PlainDecide(source.Pixel(x, y), counts, t));
    }
  }
  return out;
}

}  // namespace tramelle::testing
