/*
 * Resizes a picture while its rows are being read, a group of bands at a time, and enlarges rows
 * by a whole factor on their way to a writer. When ReadRows needs a row past those made so far,
 * MakeBands resamples the next group on several threads, from source rows that each band reads
 * itself or that HoldSourceRows keeps in a sliding window. Groups only move forward, so a caller
 * must not go back past the group in hand without Rewind, which starts again at band 0.
 */
#include "app/shaped_rows.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

#include "base/thread_budget.h"
#include "surface/row_bands.h"

namespace tramelle {
namespace {

// The source rows a resize holds at a time, when they hold more than one band.
constexpr std::size_t kHeldPixels = std::size_t{1} << 24;

std::size_t Pixels(int width, int rows) {
  return static_cast<std::size_t>(width) * static_cast<std::size_t>(rows);
}

// As many bands as threads run and as fit in kHeldPixels of source rows, but
// at least one.
int BandsAtOnce(const Resampling& resampling) {
  const int hardware = HardwareThreads();
  const int bands = ResampleBandCount(resampling);
  int at_once = 1;
  // Each turn measures the source rows from band 0 to the end of band at_once, one band more than
  // counted so far. A source 4096 pixels wide may hold 4096 rows: if three bands reach over 4000
  // rows and four over 5000, the result is 3, given threads enough.
  while (at_once < std::min(hardware, bands)) {
    const RowSpan reach = {SourceRowsOfBand(resampling, 0).first,
                           SourceRowsOfBand(resampling, at_once).end};
    if (Pixels(resampling.from.width, reach.count()) > kHeldPixels) break;
    ++at_once;
  }
  return at_once;
}

}  // namespace

ResizedRowReader::ResizedRowReader(std::unique_ptr<RowReader> source, const ResizePlan& plan)
    : source_(std::move(source)), plan_(plan), bands_at_once_(BandsAtOnce(plan.resampling)) {
  SetExtents(plan.box.width, plan.box.height);
  SetTags(source_->orientation(), source_->colour_profile());
}

// Makes the window cover `span`, keeping what it already has of it. With rows 0..99 held and a
// span of rows 80..179, 80 rows are dropped, 20 move to the front and rows 100..179 are read in
// behind them. A span must not begin before the window, as dropped rows are gone until a rewind.
Status ResizedRowReader::HoldSourceRows(RowSpan span) {
  const int width = source_->width();
  const int dropped = std::clamp(span.first, held_rows_.first, held_rows_.end) - held_rows_.first;
  held_rows_.first += dropped;
  const std::size_t kept = Pixels(width, held_rows_.count());
  ColourWord* const held = held_.get();
  std::copy(held + Pixels(width, dropped), held + Pixels(width, dropped) + kept, held);
  // Rows between those held and the span are read and dropped: the source
  // is read in order.
  std::vector<ColourWord> skipped;
  // Runs only when the span begins past the window; every held row was then dropped and `kept` is
  // 0, so moving both ends of the window leaves that count right.
  while (held_rows_.end < span.first) {
    const int count = std::min(span.first - held_rows_.end, kResampleBandRows);
    skipped.resize(Pixels(width, count));
    if (Status read = source_->ReadRows(held_rows_.end, count, skipped); !read.ok()) return read;
    held_rows_ = {held_rows_.end + count, held_rows_.end + count};
  }
  if (span.end <= held_rows_.end) return Status::Ok();
  const std::size_t needed = Pixels(width, span.end - held_rows_.first);
  if (needed > held_capacity_) {
    // Left uninitialised: every pixel is read before it is used.
    std::unique_ptr<ColourWord[]> larger(new ColourWord[needed]);
    std::copy(held_.get(), held_.get() + kept, larger.get());
    held_ = std::move(larger);
    held_capacity_ = needed;
  }
  const std::span<ColourWord> into(held_.get() + kept, needed - kept);
  if (Status read = source_->ReadRows(held_rows_.end, span.end - held_rows_.end, into); !read.ok())
    return read;
  held_rows_.end = span.end;
  return Status::Ok();
}

// A source that takes rows in any order gives each band its own rows, read
// on the band's thread; one that takes them in order fills a window that
// every band of the group reads.
Status ResizedRowReader::MakeBands() {
  const Resampling& resampling = plan_.resampling;
  const int first_band = next_band_;
  const int end_band = std::min(ResampleBandCount(resampling), first_band + bands_at_once_);
  made_rows_ = {OutputRowsOfBand(resampling, first_band).first,
                OutputRowsOfBand(resampling, end_band - 1).end};
  made_.resize(Pixels(resampling.to.width, made_rows_.count()));
  const int width = resampling.from.width;
  const int out_width = resampling.to.width;
  const bool own_rows = source_->AnyOrder();
  if (!own_rows) {
    const RowSpan reach = {SourceRowsOfBand(resampling, first_band).first,
                           SourceRowsOfBand(resampling, end_band - 1).end};
    if (Status held = HoldSourceRows(reach); !held.ok()) return held;
  }
  // Needed for both kinds of source: a band that reads from the shared window still has its own
  // scratch here, so that no two threads use the same one.
  band_rows_.resize(static_cast<std::size_t>(bands_at_once_));
  if (own_rows) {
    // Kept from group to group: buffers freed by passing threads would stay
    // with the allocator's arena of each.
    for (int band = first_band; band < end_band; ++band) {
      const std::size_t needed = Pixels(width, SourceRowsOfBand(resampling, band).count());
      BandRows& rows = band_rows_[static_cast<std::size_t>(band - first_band)];
      if (rows.capacity < needed) {
        // Left uninitialised: the reader fills every pixel used.
        rows.pixels.reset(new ColourWord[needed]);
        rows.capacity = needed;
      }
    }
  }
  std::mutex mutex;
  Status failure = Status::Ok();
  detail::RenderInBands(end_band - first_band, end_band - first_band, [&](int first, int end) {
    for (int band = first_band + first; band < first_band + end; ++band) {
      const RowSpan read = SourceRowsOfBand(resampling, band);
      const RowSpan made = OutputRowsOfBand(resampling, band);
      std::span<const ColourWord> rows;
      if (own_rows) {
        const std::span<ColourWord> into(
            band_rows_[static_cast<std::size_t>(band - first_band)].pixels.get(),
            Pixels(width, read.count()));
        if (Status status = source_->ReadRows(read.first, read.count(), into); !status.ok()) {
          const std::lock_guard lock(mutex);
          if (failure.ok()) failure = std::move(status);
          return;
        }
        rows = into;
      } else {
        // Offsets count from the window's first row: with the window starting at row 80, a band
        // that reads from row 96 begins 16 rows in. The bands only read the window, so they share
        // it without a lock.
        rows =
            std::span<const ColourWord>(held_.get(), held_capacity_)
                .subspan(Pixels(width, read.first - held_rows_.first), Pixels(width, read.count()));
      }
      ResampleBand(resampling, band, rows,
                   std::span(made_).subspan(Pixels(out_width, made.first - made_rows_.first),
                                            Pixels(out_width, made.count())),
                   band_rows_[static_cast<std::size_t>(band - first_band)].scratch);
    }
  });
  next_band_ = end_band;
  return failure;
}

Status ResizedRowReader::ReadRows(int first_row, int count, std::span<ColourWord> out) {
  const std::size_t width = static_cast<std::size_t>(plan_.box.width);
  const int inner_width = plan_.resampling.to.width;
  for (int row = 0; row < count; ++row) {
    const std::span<ColourWord> line = out.subspan(row * width, width);
    // Counts from the top border: with top 10 and a resized height of 80, box row 10 is inner row
    // 0, while box rows 0..9 and those from 90 on are background alone and make no bands.
    const int inner_row = first_row + row - plan_.top;
    if (inner_row < 0 || inner_row >= plan_.resampling.to.height) {
      std::fill(line.begin(), line.end(), plan_.background);
      continue;
    }
    // A loop, as the row may lie beyond the next group; made_ holds just the last group made.
    while (inner_row >= made_rows_.end) {
      if (Status made = MakeBands(); !made.ok()) return made;
    }
    const auto made = made_.begin() + static_cast<std::ptrdiff_t>(
                                          Pixels(inner_width, inner_row - made_rows_.first));
    std::fill(line.begin(), line.begin() + plan_.left, plan_.background);
    std::copy(made, made + inner_width, line.begin() + plan_.left);
    std::fill(line.begin() + plan_.left + inner_width, line.end(), plan_.background);
  }
  return Status::Ok();
}

// Emptying made_rows_ makes the next picture row start from band 0, and emptying held_rows_ keeps
// the window in step with the restarted source. The row buffers stay allocated for the next pass.
Status ResizedRowReader::Rewind() {
  next_band_ = 0;
  held_rows_ = {};
  made_.clear();
  made_rows_ = {};
  return source_->Rewind();
}

StatusOr<std::unique_ptr<RowReader>> ResizeRows(std::unique_ptr<RowReader> source,
                                                const ResizePlan& plan, const SizeLimits& limits) {
  const Resampling& resampling = plan.resampling;
  // BandsAtOnce admits one band whatever its size, so the limit is checked here for each band,
  // before any row is read. The product is taken in 64 bits: 100000 rows of 100000 pixels would
  // overflow a 32-bit int.
  for (int band = 0; band < ResampleBandCount(resampling); ++band) {
    const RowSpan span = SourceRowsOfBand(resampling, band);
    if (std::int64_t{span.count()} * resampling.from.width > limits.max_pixels) {
      return Status::Refused(
          "resizing " + std::to_string(resampling.from.width) + "x" +
              std::to_string(resampling.from.height) + " to " + std::to_string(plan.box.width) +
              "x" + std::to_string(plan.box.height) + " reads more than " +
              std::to_string(limits.max_pixels) + " pixels at a time",
          std::to_string(resampling.from.width) + "x" + std::to_string(resampling.from.height) +
              " から " + std::to_string(plan.box.width) + "x" + std::to_string(plan.box.height) +
              " への縮小は一度に " + std::to_string(limits.max_pixels) +
              " ピクセルを超えて読みます");
    }
  }
  return std::unique_ptr<RowReader>(std::make_unique<ResizedRowReader>(std::move(source), plan));
}

// Widens each row once and writes it factor_ times: with a factor of 3, pixel x fills columns 3x
// to 3x + 2, and row 5 becomes target rows 15, 16 and 17. On a failure the rows before it have
// already been written.
Status ScaledRowWriter::WriteRows(int first_row, int count, std::span<const ColourWord> rows) {
  const auto width = static_cast<std::size_t>(width_);
  std::vector<ColourWord> scaled(width * static_cast<std::size_t>(factor_));
  for (int row = 0; row < count; ++row) {
    const std::span<const ColourWord> line = rows.subspan(row * width, width);
    for (std::size_t x = 0; x < width; ++x) {
      std::fill_n(scaled.begin() + static_cast<std::ptrdiff_t>(x) * factor_, factor_, line[x]);
    }
    for (int copy = 0; copy < factor_; ++copy) {
      if (Status written = target_.WriteRows((first_row + row) * factor_ + copy, 1, scaled);
          !written.ok())
        return written;
    }
  }
  return Status::Ok();
}

}  // namespace tramelle
