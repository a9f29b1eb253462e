// Whether the matrix store still holds the matrix that made the canvas, so
// that a view or an export of it shows what decided the pixels, and not a
// matrix left from an earlier method or the ranks a preset rebuilt.
#pragma once

#include "app/program.h"
#include "base/status.h"

namespace tramelle {

// The thresholds of the store decided the canvas: the canvas was last
// written by a method of the matrix store (which writes the store on the
// press that succeeds, and nothing else writes the thresholds).
bool StoreThresholdsMadeCanvas(const Program& program);

// The ranks of the store are those the canvas's thresholds were normalised
// from: as above, for a method that has ranks (not the random matrix), and
// no preset notification has rebuilt them as Bayer ranks since, unless the
// canvas was made of Bayer ranks itself.
bool StoreRanksMadeCanvas(const Program& program);

// Ok where the thresholds made the canvas; otherwise a refusal naming the
// canvas's method, for a step that would export the store.
Status CheckStoreThresholdsMadeCanvas(const Program& program);

}  // namespace tramelle
