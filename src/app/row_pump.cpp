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
// order: a block of rows read, rendered and written before the next, small
// enough to stay in the cache from the read to the write.
constexpr std::size_t kBlockPixels = std::size_t{1} << 15;
// What the run holds at a time where a stage takes rows only in order.
constexpr std::size_t kChunkPixels = std::size_t{1} << 20;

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
// the next chunk and another writes the last one rendered while this one
// renders, so that a decoder or a renderer that takes its rows in order (a
// PNG's, a JPEG's, error diffusion's) is never kept waiting by the rest.
// False when no thread could be started.
bool RowPump::Pipelined(int chunk_rows) {
  const auto width = static_cast<std::size_t>(reader_.width());
  const int height = reader_.height();
  // A renderer that takes its rows in order is what the run waits for, so
  // the chunks it renders are written on a thread of their own, for the
  // memory of one more chunk; else, or without that thread, the renderer
  // writes each chunk itself, from the first of `rendered`.
  const bool write_apart = !renderer_.AnyOrder();
  std::array<Chunk, 2> read;
  std::array<Chunk, 2> rendered;
  for (Chunk* chunk : {&read[0], &read[1], &rendered[0], &rendered[1]}) {
    if (chunk == &rendered[1] && !write_apart) break;
    chunk->rows.resize(width * static_cast<std::size_t>(chunk_rows));
    chunk->count_most = chunk_rows;
  }
  std::mutex mutex;
  std::condition_variable changed;
  bool done_reading = false;
  bool done_rendering = false;
  const auto read_all = [&] {
    std::size_t k = 0;
    for (int y = 0; y < height && !failed(); y += chunk_rows, k ^= 1) {
      Chunk& chunk = read[k];
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return !chunk.full || failed(); });
      }
      if (failed()) break;
      chunk.first_row = y;
      chunk.count = std::min(chunk_rows, height - y);
      Status status = ReadChunk(y, chunk.count, chunk.rows);
      const std::lock_guard lock(mutex);
      if (!status.ok()) {
        Fail(std::move(status), true);
        changed.notify_all();
        break;
      }
      chunk.full = true;
      changed.notify_all();
    }
  };
  const auto write_all = [&] {
    for (std::size_t k = 0;; k ^= 1) {
      Chunk& chunk = rendered[k];
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return chunk.full || failed() || done_rendering; });
        if (!chunk.full || failed()) break;
      }
      const std::size_t pixels = width * static_cast<std::size_t>(chunk.count);
      Status written =
          writer_.WriteRows(chunk.first_row, chunk.count, std::span(chunk.rows).first(pixels));
      const std::lock_guard lock(mutex);
      if (!written.ok()) {
        Fail(std::move(written), false);
        changed.notify_all();
        break;
      }
      chunk.full = false;
      changed.notify_all();
    }
  };
  // Without a thread for reading, nothing has been read yet, and the caller
  // runs without threads.
  std::optional<JoiningThread> writing;
  try {
    if (write_apart)
      writing.emplace([&] {
        Guarded(write_all);
        // Stopped by a failure, it wakes the others to see it.
        const std::lock_guard lock(mutex);
        changed.notify_all();
      });
  } catch (const std::system_error&) {
  }
  const auto stop_writing = [&] {
    const std::lock_guard lock(mutex);
    done_rendering = true;
    changed.notify_all();
  };
  std::optional<JoiningThread> reading;
  try {
    reading.emplace([&] {
      Guarded(read_all);
      // The renderer waits no more for rows once the reader has stopped.
      const std::lock_guard lock(mutex);
      done_reading = true;
      changed.notify_all();
    });
  } catch (const std::system_error&) {
    stop_writing();
    return false;
  }
  Guarded([&] { RenderAll(read, rendered, mutex, changed, done_reading, !writing); });
  stop_writing();
  return true;
}

// The middle of Pipelined: renders each chunk once read, into the chunk of
// the same side once the writer has taken it, or with `write_here` writes it
// too.
void RowPump::RenderAll(std::array<Chunk, 2>& read, std::array<Chunk, 2>& rendered,
                        std::mutex& mutex, std::condition_variable& changed,
                        const bool& done_reading, bool write_here) {
  const auto width = static_cast<std::size_t>(reader_.width());
  const int height = reader_.height();
  std::size_t k = 0;
  for (int y = 0; y < height; y += read[0].count_most, k ^= 1) {
    Chunk& in = read[k];
    Chunk& out = rendered[write_here ? 0 : k];
    {
      std::unique_lock lock(mutex);
      changed.wait(
          lock, [&] { return (in.full && !out.full) || failed() || (done_reading && !in.full); });
      if (failed() || !in.full) break;
    }
    const std::size_t pixels = width * static_cast<std::size_t>(in.count);
    const std::span<ColourWord> rows = std::span(out.rows).first(pixels);
    RenderRows(in.first_row, in.count, std::span(in.rows).first(pixels), rows);
    if (write_here) {
      if (Status written = writer_.WriteRows(in.first_row, in.count, rows); !written.ok())
        Fail(std::move(written), false);
    }
    const std::lock_guard lock(mutex);
    out.first_row = in.first_row;
    out.count = in.count;
    out.full = !write_here;
    in.full = false;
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
    int threads = detail::BandCount(pixels, height, kAutoThreads);
    std::atomic<int> next_row{0};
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
