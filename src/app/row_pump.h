// The runner of a band renderer over a picture that is never held whole:
// rows streamed from a row reader to a row writer, in memory that does not
// grow with the picture, deciding every pixel as RenderPicture
// (app/band_runner.h) decides it over the picture held whole. Not in the
// page's build, which has no picture layer.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <span>
#include <vector>

#include "base/status.h"
#include "dither/row_band_renderer.h"
#include "picture/row_reader.h"
#include "picture/row_writer.h"
#include "surface/surface.h"

namespace tramelle {

// Reads every row of a picture, renders it and hands it to a writer of the
// same extent. With every stage taking rows in any order, every thread takes
// the next block of rows through all three, so that reading, rendering and
// writing all go on at once and the blocks reach the writer about in order;
// else a chunk of rows at a time in order, the next chunk read and the last
// written while one is rendered. The first failure stops every thread.
class RowPump {
 public:
  RowPump(RowReader& reader, RowBandRenderer& renderer, RowWriter& writer)
      : reader_(reader), renderer_(renderer), writer_(writer) {}

  // The first failure's reason, as the reader or the writer gave it.
  [[nodiscard]] Status Run();
  // After Run: whether the reader failed (the picture could not be read)
  // rather than the writer.
  bool reading_failed() const { return reading_failed_; }

 private:
  void Blocks(std::atomic<int>& next_row, int block_rows);
  // Rows read and not yet rendered, or rendered and not yet written, for
  // Pipelined.
  struct Chunk {
    std::vector<ColourWord> rows;
    int count_most = 0;  // rows a chunk holds
    int first_row = 0;
    int count = 0;
    bool full = false;  // holds rows the next stage has not yet taken
  };
  bool Pipelined(int chunk_rows);
  Status ReadChunk(int first_row, int count, std::vector<ColourWord>& rows);
  void RenderAll(std::array<Chunk, 2>& read, std::array<Chunk, 2>& rendered, std::mutex& mutex,
                 std::condition_variable& changed, const bool& done_reading, bool write_here);
  void RenderRows(int first_row, int rows, std::span<const ColourWord> in,
                  std::span<ColourWord> out);
  template <typename Work>
  void Guarded(const Work& work);
  void Fail(Status reason, bool reading);
  bool failed() const { return failed_.load(std::memory_order_relaxed); }

  RowReader& reader_;
  RowBandRenderer& renderer_;
  RowWriter& writer_;
  std::mutex mutex_;
  std::atomic<bool> failed_{false};
  Status reason_ = Status::Ok();
  bool reading_failed_ = false;
};

}  // namespace tramelle
