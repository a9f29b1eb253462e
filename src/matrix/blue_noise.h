// Blue-noise rank matrices by void and cluster.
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

#include "matrix/matrix_store.h"

namespace tramelle {

constexpr bool IsBlueNoiseEdge(int edge) { return edge == 16 || edge == 32 || edge == 64; }

// The ranks 0..edge*edge-1 in raster order: entry [y * edge + x] is the rank
// of element (x, y). Builds them anew; requires IsBlueNoiseEdge(edge).
std::vector<int> MakeBlueNoiseRanks(int edge);

// MakeBlueNoiseRanks(edge), built at the first call for each edge and kept.
const std::vector<int>& BlueNoiseRanks(int edge);

// Copies BlueNoiseRanks(edge) into the edge x edge corner of `destination`.
void CopyBlueNoiseRanks(int edge, Matrix64& destination);

}  // namespace tramelle
