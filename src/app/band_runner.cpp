/*
 * Runs a press on a picture held in memory, either through the row's own operation or by choosing
 * a band count for its renderer.
 */
#include "app/band_runner.h"

#include "surface/row_bands.h"

namespace tramelle {

void RenderPicture(RowBandRenderer& renderer, const Surface& source, Surface& canvas) {
  const int bands = renderer.AnyOrder()
                        ? detail::BandCount(source.pixel_count(), source.height(), kAutoThreads)
                        : 1;
  detail::RenderSurfaceInBands(renderer, source, canvas, bands);
}

Status Press(Program& program, const CommandRow& row) {
  // Tested first because some rows, such as Floyd-Steinberg's, carry both functions; a row without
  // an operation must have bands.
  if (row.operation != nullptr) return row.operation(program);
  RendererOr renderer =
      row.bands(program, {program.SourceSurface.width(), program.SourceSurface.height()});
  if (!renderer.ok()) return renderer.status();
  RenderPicture(**renderer, program.SourceSurface, program.CanvasSurface);
  program.controls.RequestRepaint();
  return Status::Ok();
}

}  // namespace tramelle
