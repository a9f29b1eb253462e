// The one runner of a band renderer (dither/row_band_renderer.h) over a
// picture in memory; app/row_pump.h runs the same renderer over rows
// streamed from a row reader to a row writer. Both decide every pixel alike,
// so a streamed picture comes out as the picture held whole.
#pragma once

#include "app/command_table.h"
#include "app/program.h"
#include "base/status.h"
#include "dither/row_band_renderer.h"
#include "surface/surface.h"

namespace tramelle {

// Renders `source` onto `canvas`, of its size: in bands of rows on several
// threads when the renderer takes them in any order, else in one.
void RenderPicture(RowBandRenderer& renderer, const Surface& source, Surface& canvas);

// The press of `row`: its whole-picture operation when it has one, else its
// band operation's renderer run over the source onto the canvas, and a
// repaint asked for. A refusal changes nothing.
Status Press(Program& program, const CommandRow& row);

}  // namespace tramelle
