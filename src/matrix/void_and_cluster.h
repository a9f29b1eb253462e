// Building blue-noise rank matrices by void and cluster, for the generator
// of the program's tables (generate_blue_noise.cpp) and the tests that check
// them; the program itself reads the tables (blue_noise.h).
//
// A square rank matrix of edge 16, 32 or 64 whose binary patterns (the cells
// of rank below k, for any k) have their dots spread evenly with no regular
// grid: little power at low frequencies. Built as Ulichney (1993) describes,
// on a torus, so that tiles join without a seam:
//   1. an initial pattern: a tenth of the cells chosen at random, then, until
//      it settles, the dot in the tightest cluster moved to the largest void;
//   2. ranks below the initial count: the tightest cluster's dot removed;
//   3. ranks from the initial count up: the largest void filled.
// "Tightest" and "largest" are the highest and lowest sums of a Gaussian
// (sigma 1.5, distances wrapped around the tile) over the dots. The filter
// is an integer table worked out at compile time and the sums are integers,
// and ties go to the first cell in raster order, so the matrix is the same
// on every machine.
#pragma once

#include <vector>

namespace tramelle {

// The ranks 0..edge*edge-1 in raster order: entry [y * edge + x] is the rank
// of element (x, y). Requires edge 16, 32 or 64.
std::vector<int> MakeBlueNoiseRanks(int edge);

}  // namespace tramelle
