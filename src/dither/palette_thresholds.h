// Thresholds a row at a time, for the methods that dither to a palette: any
// method that decides a pixel by a threshold hands its thresholds over in
// this form, and the palette renderer picks plan slots with them.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "dither/supercell_select.h"
#include "dither/tiled.h"
#include "matrix/random_source.h"

namespace tramelle {

class ThresholdRows {
 public:
  virtual ~ThresholdRows() = default;
  // Writes the thresholds (0..255) of picture row y for x = 0..out.size()-1.
  // Called for rows in any order, from several threads at once.
  virtual void Row(int y, std::span<std::uint8_t> out) const = 0;
  // A number of rows after which the rows repeat (row y + period is row y),
  // or 0 when they need not.
  virtual int RowPeriod() const { return 0; }
};

// A pattern of period_x x rows thresholds that repeats across and down,
// picture row y moved row_shift * y pixels to the left, as PeriodicCuts lays
// it: threshold(x, y) = pattern((x + row_shift * y) mod period_x, y mod rows).
// Values outside 0..255 are clamped into it.
class PatternThresholds final : public ThresholdRows {
 public:
  PatternThresholds(int period_x, int rows, int row_shift,
                    const std::function<int(int i, int r)>& pattern);

  void Row(int y, std::span<std::uint8_t> out) const override;
  // rows * period_x / gcd(row_shift, period_x).
  int RowPeriod() const override;

 private:
  int period_x_;
  int rows_;
  int row_shift_;
  std::vector<std::uint8_t> pattern_;  // row r at r * period_x
};

// The tiled matrix's thresholds (tiled.h): element (x mod width, y mod height).
PatternThresholds TiledThresholds(const TiledMatrix& matrix);

// The diagonal tile's thresholds for the tile size n (diagonal_tile.h).
PatternThresholds DiagonalTileThresholds(int n);

// The supercell pattern's thresholds (combi_screen.h).
PatternThresholds CombiScreenThresholds();

// White noise's thresholds for a picture `width` pixels wide
// (white_noise.h): the draw numbered y * width + x after seeding with 7.
// Made as the white-noise render starts, it leaves `random` where a render
// of `height` rows leaves it.
class WhiteNoiseThresholds final : public ThresholdRows {
 public:
  WhiteNoiseThresholds(int width, int height, RandomSource& random);

  void Row(int y, std::span<std::uint8_t> out) const override;

 private:
  std::uint64_t width_;
  std::uint32_t seeded_;  // the state after seeding, before the first draw
};

// Random supercell selection's thresholds (supercell_select.h) for a
// width x height picture: each size x size tile takes the candidate its draw
// picks, element (x mod size, y mod size). `candidates` are threshold
// matrices (1..kMaxSupercellCandidates), copied. Made as the render starts,
// it seeds `random` and leaves it where the level render leaves it.
class SupercellSelectThresholds final : public ThresholdRows {
 public:
  SupercellSelectThresholds(std::span<const Matrix64> candidates, int size, int width, int height,
                            RandomSource& random);

  void Row(int y, std::span<std::uint8_t> out) const override;

 private:
  std::vector<Matrix64> candidates_;
  int size_;
  int width_;
};

}  // namespace tramelle
