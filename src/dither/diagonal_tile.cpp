#include "dither/diagonal_tile.h"

#include <cassert>
#include <cstddef>

namespace tramelle {

void RenderDiagonalTile(const Surface& source, Surface& canvas, const ColourTables& tables, int n) {
  assert(source.SameSize(canvas));
  assert(n > 3);
  int row_start = 1;
  for (int y = 0; y < source.height(); ++y) {
    const auto in = source.Row(y);
    auto out = canvas.Row(y);
    int j = row_start;
    for (std::size_t x = 0; x < in.size(); ++x) {
      if (j > n) j = 1;
      const int t = j * 255 / (n + 1);
      const ColourWord c = in[x];
      out[x] = PackColour(tables.red.Decide(RedOf(c), t), tables.green.Decide(GreenOf(c), t),
                          tables.blue.Decide(BlueOf(c), t));
      ++j;
    }
    row_start += n - 3;
    while (row_start > n) row_start -= n;
  }
}

Status RunDiagonalTile(Program& program, int n) {
  if (Status s = ReadLevelCounts(program.controls, program.LevelCounts); !s.ok()) return s;
  const ChannelCounts& counts = program.LevelCounts;
  const ColourTables tables{ChannelTable(counts.red), ChannelTable(counts.green),
                            ChannelTable(counts.blue)};
  RenderDiagonalTile(program.SourceSurface, program.CanvasSurface, tables, n);
  program.controls.RequestRepaint();
  return Status::Ok();
}

Status RunDiagonalTile5(Program& program) { return RunDiagonalTile(program, 5); }

Status RunDiagonalTile8(Program& program) { return RunDiagonalTile(program, 8); }

}  // namespace tramelle
