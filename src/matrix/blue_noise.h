// Blue-noise rank matrices by void and cluster.
//
// A square rank matrix of edge 16, 32 or 64 whose binary patterns (the cells
// of rank below k, for any k) have their dots spread evenly with no regular
// grid: little power at low frequencies, tiles joining without a seam. The
// matrices are built once, when the program is built, by
// generate_blue_noise.cpp with the construction of void_and_cluster.h, and
// are the same on every machine.
#pragma once

#include <vector>

#include "matrix/matrix_store.h"

namespace tramelle {

constexpr bool IsBlueNoiseEdge(int edge) { return edge == 16 || edge == 32 || edge == 64; }

// The ranks 0..edge*edge-1 in raster order: entry [y * edge + x] is the rank
// of element (x, y); one vector per edge for the process. Requires
// IsBlueNoiseEdge(edge).
const std::vector<int>& BlueNoiseRanks(int edge);

// Copies BlueNoiseRanks(edge) into the edge x edge corner of `destination`.
void CopyBlueNoiseRanks(int edge, Matrix64& destination);

}  // namespace tramelle
