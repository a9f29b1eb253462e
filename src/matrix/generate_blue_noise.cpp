// Writes the blue-noise rank tables the program is built with (blue_noise.cpp
// includes them): MakeBlueNoiseRanks for every edge, as constant arrays.
//
//   generate_blue_noise OUTPUT
#include <cstdio>
#include <vector>

#include "matrix/void_and_cluster.h"

// Writes one constexpr array per edge to the file named by its only argument, 16 ranks to a line,
// each followed by a comma, which C++ also allows after the last. It returns 2 for wrong usage and
// 1 when the file can't be opened or closed. The result of fclose counts because buffered output
// may reach the disk only then, so a full disk can first show up there.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: generate_blue_noise OUTPUT\n");
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(out,
               "// Made by src/matrix/generate_blue_noise.cpp from MakeBlueNoiseRanks\n"
               "// (src/matrix/void_and_cluster.cpp) when the program was built; not to be\n"
               "// edited. The ranks of each edge in raster order.\n");
  for (int edge : {16, 32, 64}) {
    const std::vector<int> ranks = tramelle::MakeBlueNoiseRanks(edge);
    std::fprintf(out, "constexpr std::array<std::uint16_t, %d> kBlueNoiseRanks%d = {", edge * edge,
                 edge);
    for (std::size_t i = 0; i < ranks.size(); ++i) {
      std::fprintf(out, "%s%d,", i % 16 == 0 ? "\n    " : " ", ranks[i]);
    }
    std::fprintf(out, "\n};\n");
  }
  if (std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
