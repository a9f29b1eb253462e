#include "dither/combi_screen.h"

#include <cassert>
#include <cstddef>

namespace tramelle {
namespace {

constexpr bool EachBaseRankFiveTimes() {
  std::array<int, 4> seen{};
  for (const auto& row : kCombiScreenTable) {
    for (int rank : row) ++seen[static_cast<std::size_t>(rank)];
  }
  return seen == std::array<int, 4>{5, 5, 5, 5};
}
static_assert(EachBaseRankFiveTimes());

}  // namespace

void RenderCombiScreen(const Surface& source, Surface& canvas, const ColourTables& tables) {
  assert(source.SameSize(canvas));
  int row_start = 0;
  for (int y = 0; y < source.height(); ++y) {
    const auto in = source.Row(y);
    auto out = canvas.Row(y);
    int j = row_start;
    for (int x = 0; x < source.width(); ++x) {
      if (j >= kCombiOffsetPeriod) j = 0;
      const int t = CombiLevelThreshold(CombiScreenIndex(x, y) + 4 * j);
      const ColourWord c = in[static_cast<std::size_t>(x)];
      out[static_cast<std::size_t>(x)] =
          PackColour(tables.red.Decide(RedOf(c), t), tables.green.Decide(GreenOf(c), t),
                     tables.blue.Decide(BlueOf(c), t));
      ++j;
    }
    // A start of 5 survives this loop and becomes 0 at the row's first pixel.
    row_start += kCombiRowStep;
    while (row_start > kCombiOffsetPeriod) row_start -= kCombiOffsetPeriod;
  }
}

Status RunCombiScreenDither(Program& program) {
  if (Status s = ReadLevelCounts(program.controls, program.LevelCounts); !s.ok()) return s;
  const ChannelCounts& counts = program.LevelCounts;
  const ColourTables tables{ChannelTable(counts.red), ChannelTable(counts.green),
                            ChannelTable(counts.blue)};
  RenderCombiScreen(program.SourceSurface, program.CanvasSurface, tables);
  program.controls.RequestRepaint();
  return Status::Ok();
}

}  // namespace tramelle
