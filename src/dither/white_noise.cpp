#include "dither/white_noise.h"

#include <cassert>
#include <cstddef>

namespace tramelle {
namespace {

constexpr std::uint32_t kSeed = 7;

}  // namespace

void RenderWhiteNoise(const Surface& source, Surface& canvas, const ColourTables& tables,
                      RandomSource& random) {
  assert(source.SameSize(canvas));
  random.Seed(kSeed);
  for (int y = 0; y < source.height(); ++y) {
    const auto in = source.Row(y);
    auto out = canvas.Row(y);
    for (std::size_t x = 0; x < in.size(); ++x) {
      const int t = WhiteNoiseThreshold(random.Next());
      const ColourWord c = in[x];
      out[x] = PackColour(tables.red.Decide(RedOf(c), t), tables.green.Decide(GreenOf(c), t),
                          tables.blue.Decide(BlueOf(c), t));
    }
  }
}

Status RunWhiteNoiseDither(Program& program) {
  if (Status s = ReadLevelCounts(program.controls, program.LevelCounts); !s.ok()) return s;
  const ChannelCounts& counts = program.LevelCounts;
  const ColourTables tables{ChannelTable(counts.red), ChannelTable(counts.green),
                            ChannelTable(counts.blue)};
  RenderWhiteNoise(program.SourceSurface, program.CanvasSurface, tables, program.Random);
  program.controls.RequestRepaint();
  return Status::Ok();
}

}  // namespace tramelle
