#include "app/row_pump.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <utility>
#include <vector>

#include "picture/file_bytes.h"
#include "surface/row_bands.h"

namespace tramelle {
namespace {

// What one thread holds at a time where every stage takes rows in any
// order: a block of rows read, rendered and written before the next.
constexpr std::size_t kBlockPixels = std::size_t{1} << 16;
// What the run holds at a time where a stage takes rows only in order.
constexpr std::size_t kChunkPixels = std::size_t{1} << 20;

int RowsOf(std::size_t pixels, int width, int most) {
  return static_cast<int>(std::clamp<std::size_t>(pixels / static_cast<std::size_t>(width), 1,
                                                  static_cast<std::size_t>(most)));
}

}  // namespace

void RowPump::Fail(Status reason, bool reading) {
  const std::lock_guard lock(mutex_);
  if (failed()) return;
  reason_ = std::move(reason);
  reading_failed_ = reading;
  failed_ = true;
}

template <typename Work>
void RowPump::Guarded(const Work& work) {
  try {
    work();
  } catch (const std::bad_alloc&) {
    Fail(Status::Error("not enough memory"), false);
  }
}

// Reads, renders and writes rows first_row..end_row - 1 a block at a time,
// asking the disk to take what is written every few megabytes.
void RowPump::Rows(int first_row, int end_row, int block_rows) {
  const auto width = static_cast<std::size_t>(reader_.width());
  std::vector<ColourWord> in(width * static_cast<std::size_t>(block_rows));
  std::vector<ColourWord> out(in.size());
  const int write_back_rows =
      RowsOf(static_cast<std::size_t>(kWriteBehindBytes) / 3, reader_.width(), end_row - first_row);
  int written_back = first_row;  // the rows before it were handed to the disk
  for (int y = first_row; y < end_row && !failed(); y += block_rows) {
    const int count = std::min(block_rows, end_row - y);
    const std::size_t pixels = width * static_cast<std::size_t>(count);
    if (Status read = reader_.ReadRows(y, count, std::span(in).first(pixels)); !read.ok())
      return Fail(std::move(read), true);
    RenderRows(y, count, std::span(in).first(pixels), std::span(out).first(pixels));
    if (Status written = writer_.WriteRows(y, count, std::span(out).first(pixels)); !written.ok()) {
      return Fail(std::move(written), false);
    }
    if (y + count - written_back >= write_back_rows || y + count == end_row) {
      writer_.StartWriteBack(written_back, y + count);
      written_back = y + count;
    }
  }
}

// A band of rows, on several threads when the renderer allows it.
void RowPump::RenderRows(int first_row, int rows, std::span<const ColourWord> in,
                         std::span<ColourWord> out) {
  const int bands = renderer_.AnyOrder() ? detail::BandCount(in.size(), rows, kAutoThreads) : 1;
  const std::size_t width = in.size() / static_cast<std::size_t>(rows);
  detail::RenderInBands(rows, bands, [&](int first, int end) {
    const std::size_t at = static_cast<std::size_t>(first) * width;
    const std::size_t n = static_cast<std::size_t>(end - first) * width;
    renderer_.RenderBand(first_row + first, end - first, in.subspan(at, n), out.subspan(at, n));
  });
}

Status RowPump::Run() {
  const int height = reader_.height();
  const int width = reader_.width();
  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (reader_.AnyOrder() && renderer_.AnyOrder() && writer_.AnyOrder()) {
    const int bands = detail::BandCount(pixels, height, kAutoThreads);
    detail::RenderInBands(height, bands, [&](int first_row, int end_row) {
      Guarded([&] { Rows(first_row, end_row, RowsOf(kBlockPixels, width, end_row - first_row)); });
    });
  } else {
    Guarded([&] { Rows(0, height, RowsOf(kChunkPixels, width, height)); });
  }
  const std::lock_guard lock(mutex_);
  return failed() ? reason_ : Status::Ok();
}

}  // namespace tramelle
