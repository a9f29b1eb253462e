// The compressor of palette PNGs alone: the packed rows of the photograph
// enlarged to 800x800 and ordered-dithered at 4 levels and matrix size 8
// (the batch's pictures), compressed by zlib at 7 with ImageMagick's settings
// (the baseline: its stream is ImageMagick's), libdeflate at 7, and the own
// encoder at levels 7, 8 and 9. Then full-colour rows: the photograph's own
// 400x400 pixels filtered as libpng filters them, compressed by zlib at 7
// with libpng's filtered strategy and by the own encoder at 7. Each reports
// the bytes it makes.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/control_ids.h"
#include "app/dispatch.h"
#include "app/panel_state.h"
#include "app/program.h"
#include "bench_pictures.h"
#include "benchmarks.h"
#include "picture/internal/deflate_encoder.h"
#include "picture/internal/png_filter.h"
#include "picture/internal/png_layout.h"

namespace tramelle::bench {
namespace {

constexpr int kEdge = 800;

// The rows as the PNG writer hands them to its compressor: a filter byte of
// 0, then the packed palette indices.
const std::vector<std::uint8_t>& DitheredRows() {
  static const std::vector<std::uint8_t> rows = [] {
    PanelState panel;
    for (int box : {kRedLevelBox, kGreenLevelBox, kBlueLevelBox}) panel.SetBoxText(box, u"4");
    panel.SetBoxText(kMatrixSizeBox, u"8");
    Program program(panel);
    program.ReplacePicture(EnlargedPhotograph(kEdge));
    if (!OnCommand(program, kOrderedDitherCommand, 0).ok()) std::abort();
    const Surface& canvas = program.CanvasSurface;
    detail::PngLayout layout = detail::ChoosePngLayout(canvas, false);
    const std::size_t row_bytes =
        (static_cast<std::size_t>(canvas.width()) * static_cast<std::size_t>(layout.bit_depth) +
         7) /
            8 +
        1;
    std::vector<std::uint8_t> bytes(row_bytes * static_cast<std::size_t>(canvas.height()));
    for (int y = 0; y < canvas.height(); ++y) {
      // The layout holds every colour of the canvas it was chosen from.
      const bool packed = detail::PackPngRow(
          canvas.Row(y), layout, bytes.data() + row_bytes * static_cast<std::size_t>(y) + 1);
      assert(packed);
      (void)packed;
    }
    return bytes;
  }();
  return rows;
}

// The photograph's rows as the PNG writer hands a full-colour picture to
// its compressor.
const std::vector<std::uint8_t>& ColourRows() {
  static const std::vector<std::uint8_t> rows = [] {
    const Surface& photograph = Photograph();
    detail::FilteredColourRows filter(photograph.width(), photograph.height(), false);
    std::vector<std::uint8_t> bytes;
    filter.Filter(photograph.Pixels(), {}, photograph.height(), bytes);
    return bytes;
  }();
  return rows;
}

using Rows = const std::vector<std::uint8_t>& (*)();

void Account(benchmark::State& state, const std::vector<std::uint8_t>& rows,
             std::size_t compressed) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * rows.size()));
  state.counters["compressed"] = static_cast<double>(compressed);
}

void BM_PngRowsZlib7(benchmark::State& state, Rows of, int strategy) {
  const std::vector<std::uint8_t>& rows = of();
  std::vector<std::uint8_t> out(compressBound(static_cast<uLong>(rows.size())));
  std::size_t size = 0;
  for (auto _ : state) {
    z_stream stream{};
    deflateInit2(&stream, 7, Z_DEFLATED, 15, 9, strategy);
    stream.next_in = const_cast<Bytef*>(rows.data());
    stream.avail_in = static_cast<uInt>(rows.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    size = stream.total_out;
    deflateEnd(&stream);
    benchmark::DoNotOptimize(out.data());
  }
  Account(state, rows, size);
}

void BM_PngRowsLibdeflate7(benchmark::State& state) {
  const std::vector<std::uint8_t>& rows = DitheredRows();
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(7);
  std::vector<std::uint8_t> out(libdeflate_zlib_compress_bound(compressor, rows.size()));
  std::size_t size = 0;
  for (auto _ : state) {
    size = libdeflate_zlib_compress(compressor, rows.data(), rows.size(), out.data(), out.size());
    benchmark::DoNotOptimize(out.data());
  }
  libdeflate_free_compressor(compressor);
  Account(state, rows, size);
}

void BM_PngRowsOwn(benchmark::State& state, Rows of, detail::DeflateSettings settings) {
  const std::vector<std::uint8_t>& rows = of();
  std::size_t size = 0;
  for (auto _ : state) {
    const std::vector<std::uint8_t> out = detail::DeflateAll(rows, settings);
    size = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  Account(state, rows, size);
}

}  // namespace

void RegisterDeflateBenchmarks() {
  // Names built by appending: GCC 12 warns falsely on a chain of + here.
  const auto name = [](std::string base) {
    base += '/';
    base += std::to_string(kEdge);
    return base;
  };
  benchmark::RegisterBenchmark(name("BM_PngRowsZlib7").c_str(), BM_PngRowsZlib7, DitheredRows,
                               Z_DEFAULT_STRATEGY)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark(name("BM_PngRowsLibdeflate7").c_str(), BM_PngRowsLibdeflate7)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  for (const char* level : {"7", "8", "9"}) {
    benchmark::RegisterBenchmark(name(std::string("BM_PngRowsOwn") + level).c_str(), BM_PngRowsOwn,
                                 DitheredRows, detail::DeflateSettingsOfLevel(*level - '0'))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  benchmark::RegisterBenchmark("BM_PngColourRowsZlib7/400", BM_PngRowsZlib7, ColourRows, Z_FILTERED)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("BM_PngColourRowsOwn7/400", BM_PngRowsOwn, ColourRows,
                               detail::DeflateSettingsOfLevel(7))
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

}  // namespace tramelle::bench
