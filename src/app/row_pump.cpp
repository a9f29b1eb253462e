#include "app/row_pump.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "base/joining_thread.h"
#include "surface/row_bands.h"

namespace tramelle {
namespace {

// What one thread holds at a time where every stage takes rows in any
// order: a block of rows read, rendered and written before the next.
constexpr std::size_t kBlockPixels = std::size_t{1} << 15;
// A chunk of rows read ahead where a stage takes rows only in order: small
// enough to be in the cache still when it is rendered.
constexpr std::size_t kChunkPixels = std::size_t{1} << 18;

// Runs `work` on `threads` threads, the caller's one of them, or on fewer
// when no more can be started.
template <typename Work>
void OnThreads(int threads, const Work& work) {
  std::vector<JoiningThread> others;
  others.reserve(static_cast<std::size_t>(std::max(threads - 1, 0)));
  for (int k = 1; k < threads; ++k) {
    try {
      others.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  }
  work();
}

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

// Takes blocks of `block_rows` rows from `next_row` on until none is left,
// reading, rendering and writing each before the next. Every thread takes
// its blocks from the same count, so that the blocks reach the writer about
// in the order of their rows, the order in which it writes them best.
void RowPump::Blocks(std::atomic<int>& next_row, int block_rows) {
  const auto width = static_cast<std::size_t>(reader_.width());
  const int height = reader_.height();
  std::vector<ColourWord> in(width * static_cast<std::size_t>(block_rows));
  std::vector<ColourWord> out(in.size());
  while (!failed()) {
    const int y = next_row.fetch_add(block_rows, std::memory_order_relaxed);
    if (y >= height) return;
    const int count = std::min(block_rows, height - y);
    const std::size_t pixels = width * static_cast<std::size_t>(count);
    if (Status read = reader_.ReadRows(y, count, std::span(in).first(pixels)); !read.ok())
      return Fail(std::move(read), true);
    RenderRows(y, count, std::span(in).first(pixels), std::span(out).first(pixels));
    if (Status written = writer_.WriteRows(y, count, std::span(out).first(pixels)); !written.ok()) {
      return Fail(std::move(written), false);
    }
  }
}

// Rows 0..height - 1 in chunks of `chunk_rows`, in order: one thread reads
// up to kChunks chunks ahead while this one renders and writes the first
// read, so that a decoder that takes its rows in order (a PNG's, a JPEG's)
// is never kept waiting by the rest. False when no thread could be started.
bool RowPump::Pipelined(int chunk_rows) {
  const auto width = static_cast<std::size_t>(reader_.width());
  const int height = reader_.height();
  std::array<Chunk, kChunks> chunks;
  for (Chunk& chunk : chunks) {
    chunk.rows.resize(width * static_cast<std::size_t>(chunk_rows));
    chunk.count_most = chunk_rows;
  }
  std::vector<ColourWord> out(width * static_cast<std::size_t>(chunk_rows));
  std::mutex mutex;
  std::condition_variable changed;
  bool done_reading = false;
  const auto read_all = [&] {
    std::size_t k = 0;
    for (int y = 0; y < height && !failed(); y += chunk_rows, k = (k + 1) % kChunks) {
      Chunk& chunk = chunks[k];
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return !chunk.full || failed(); });
      }
      if (failed()) break;
      chunk.first_row = y;
      chunk.count = std::min(chunk_rows, height - y);
      Status read = ReadChunk(y, chunk.count, chunk.rows);
      const std::lock_guard lock(mutex);
      if (!read.ok()) {
        Fail(std::move(read), true);
        break;
      }
      chunk.full = true;
      changed.notify_all();
    }
  };
  std::optional<JoiningThread> reading;
  try {
    reading.emplace([&] {
      Guarded(read_all);
      const std::lock_guard lock(mutex);
      done_reading = true;
      changed.notify_all();
    });
  } catch (const std::system_error&) {
    return false;
  }
  Guarded([&] { RenderAndWrite(chunks, out, mutex, changed, done_reading); });
  {
    // Wakes the reader when this side stopped first.
    const std::lock_guard lock(mutex);
    changed.notify_all();
  }
  return true;
}

// The other side of Pipelined: renders and writes each chunk once read.
void RowPump::RenderAndWrite(std::array<Chunk, kChunks>& chunks, std::vector<ColourWord>& out,
                             std::mutex& mutex, std::condition_variable& changed,
                             const bool& done_reading) {
  const auto width = static_cast<std::size_t>(reader_.width());
  const int height = reader_.height();
  std::size_t k = 0;
  for (int y = 0; y < height; y += chunks[0].count_most, k = (k + 1) % kChunks) {
    Chunk& chunk = chunks[k];
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return chunk.full || failed() || done_reading; });
      if (!chunk.full) break;
    }
    if (failed()) break;
    const std::size_t pixels = width * static_cast<std::size_t>(chunk.count);
    const std::span<ColourWord> rendered = std::span(out).first(pixels);
    RenderRows(chunk.first_row, chunk.count, std::span(chunk.rows).first(pixels), rendered);
    if (Status written = writer_.WriteRows(chunk.first_row, chunk.count, rendered); !written.ok())
      Fail(std::move(written), false);
    const std::lock_guard lock(mutex);
    chunk.full = false;
    changed.notify_all();
  }
}

// Rows first_row..first_row + count - 1 into `rows`, on several threads
// when the reader takes rows in any order.
Status RowPump::ReadChunk(int first_row, int count, std::vector<ColourWord>& rows) {
  const auto width = static_cast<std::size_t>(reader_.width());
  const std::size_t pixels = width * static_cast<std::size_t>(count);
  if (!reader_.AnyOrder()) return reader_.ReadRows(first_row, count, std::span(rows).first(pixels));
  std::mutex mutex;
  Status failure = Status::Ok();
  detail::RenderInBands(
      count, detail::BandCount(pixels, count, kAutoThreads), [&](int first, int end) {
        const std::span<ColourWord> band = std::span(rows).subspan(
            static_cast<std::size_t>(first) * width, static_cast<std::size_t>(end - first) * width);
        Status read = reader_.ReadRows(first_row + first, end - first, band);
        const std::lock_guard lock(mutex);
        if (!read.ok() && failure.ok()) failure = std::move(read);
      });
  return failure;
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
    std::atomic<int> next_row{0};
    int threads = detail::BandCount(pixels, height, kAutoThreads);
    if (writer_.MostThreads() != kAutoThreads) threads = std::min(threads, writer_.MostThreads());
    OnThreads(threads,
              [&] { Guarded([&] { Blocks(next_row, RowsOf(kBlockPixels, width, height)); }); });
  } else {
    const int chunk_rows = RowsOf(kChunkPixels, width, height);
    Guarded([&] {
      if (Pipelined(chunk_rows)) return;
      std::atomic<int> next_row{0};
      Blocks(next_row, chunk_rows);
    });
  }
  const std::lock_guard lock(mutex_);
  return failed() ? reason_ : Status::Ok();
}

}  // namespace tramelle
