#include "dither/modified_random.h"

#include <cassert>
#include <cstddef>

#include "dither/white_noise.h"

namespace tramelle {
namespace {

constexpr std::uint32_t kSeed = 7;

std::size_t FieldSize(int width, int height) {
  return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

}  // namespace

void FillThresholdField(std::vector<std::int32_t>& field, int width, int height,
                        RandomSource& random) {
  assert(width >= 0 && height >= 0);
  field.assign(FieldSize(width, height), 0);
  random.Seed(kSeed);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      field[FieldIndex(x, y, height)] = WhiteNoiseThreshold(random.Next());
  }
}

void SmoothThresholdField(std::vector<std::int32_t>& field, int width, int height) {
  assert(field.size() == FieldSize(width, height));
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

void RenderModifiedRandom(const Surface& source, Surface& canvas, const ColourTables& tables,
                          RandomSource& random, std::vector<std::int32_t>& field) {
  assert(source.SameSize(canvas));
  const int width = source.width();
  const int height = source.height();
  FillThresholdField(field, width, height, random);
  SmoothThresholdField(field, width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int t = FieldThreshold(field[FieldIndex(x, y, height)]);
      const ColourWord c = source.Pixel(x, y);
      canvas.SetPixel(x, y,
                      PackColour(tables.red.Decide(RedOf(c), t), tables.green.Decide(GreenOf(c), t),
                                 tables.blue.Decide(BlueOf(c), t)));
    }
  }
}

Status DitherModifiedRandom(Program& program) {
  if (Status s = ReadLevelCounts(program.controls, program.LevelCounts); !s.ok()) return s;
  const ChannelCounts& counts = program.LevelCounts;
  const ColourTables tables{ChannelTable(counts.red), ChannelTable(counts.green),
                            ChannelTable(counts.blue)};
  RenderModifiedRandom(program.SourceSurface, program.CanvasSurface, tables, program.Random,
                       program.ThresholdField);
  program.controls.RequestRepaint();
  return Status::Ok();
}

}  // namespace tramelle
