// The size steps of a run that never holds its picture whole: the picture
// resized a few rows at a time on its way to the render, and the rendered
// rows enlarged on their way to the writer, each row as ResizeSource and
// ScaleCanvas (app/source_shaping.h) make it of a picture held whole. Not in
// the page's build, which has no picture layer.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "base/status.h"
#include "base/status_or.h"
#include "picture/row_reader.h"
#include "picture/row_writer.h"
#include "surface/resize.h"
#include "surface/surface.h"

namespace tramelle {

// The rows of `source` fitted into a box as `plan` says (PlanResize). The
// source's rows are held only as far as the resampling's bands reach, as
// many bands at once as threads run them within a bound of memory (and one
// band at least), so that what is held grows with the widths and the
// shrink, not with the heights. Rows are handed out in order from the top.
class ResizedRowReader : public RowReader {
 public:
  ResizedRowReader(std::unique_ptr<RowReader> source, const ResizePlan& plan);

  bool AnyOrder() const override { return false; }
  [[nodiscard]] Status ReadRows(int first_row, int count, std::span<ColourWord> out) override;
  [[nodiscard]] Status Rewind() override;

 private:
  // Resamples the next bands, after reading the source rows they reach.
  [[nodiscard]] Status MakeBands();
  // Holds source rows span.first..span.end-1, reading those not yet read.
  [[nodiscard]] Status HoldSourceRows(RowSpan span);

  std::unique_ptr<RowReader> source_;
  ResizePlan plan_;
  int bands_at_once_ = 1;
  int next_band_ = 0;
  struct BandRows {
    std::unique_ptr<ColourWord[]> pixels;
    std::size_t capacity = 0;
    ResampleScratch scratch;
  };
  // Each band's of a group: its scratch, and its rows from a source read in
  // any order.
  std::vector<BandRows> band_rows_;
  std::unique_ptr<ColourWord[]> held_;  // source rows held_rows_, in order
  std::size_t held_capacity_ = 0;       // pixels
  RowSpan held_rows_;
  std::vector<ColourWord> made_;  // resampled rows made_rows_, in order
  RowSpan made_rows_;
};

// The reader of `source`'s rows fitted as `plan` says. A resampling whose
// band reaches more source pixels than a picture held whole may hold (a
// shrink so steep that one band's filter spans most of a huge picture) is
// refused: the run would hold more than the whole-picture run may.
StatusOr<std::unique_ptr<RowReader>> ResizeRows(std::unique_ptr<RowReader> source,
                                                const ResizePlan& plan,
                                                const SizeLimits& limits = {});

// Hands every row written to it to `target` as `factor` rows, each pixel
// `factor` pixels wide: a writer of the picture enlarged, seen as one of the
// picture. Takes rows in the order the target takes them.
class ScaledRowWriter : public RowWriter {
 public:
  ScaledRowWriter(RowWriter& target, int width, int factor)
      : target_(target), width_(width), factor_(factor) {}

  bool AnyOrder() const override { return target_.AnyOrder(); }
  [[nodiscard]] Status WriteRows(int first_row, int count,
                                 std::span<const ColourWord> rows) override;
  // The target is finished by its own owner.
  [[nodiscard]] Status Finish() override { return Status::Ok(); }

 private:
  RowWriter& target_;
  int width_;
  int factor_;
};

}  // namespace tramelle
