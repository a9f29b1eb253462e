// Every method through the path a button press takes in the window:
// OnCommand on a Program whose panel holds the settings. A press includes
// everything the command does (reading the boxes, building the matrix, the
// per-run tables), not only the pixel loop. The pictures are the photograph
// at 400x400 and, for larger edges, the photograph enlarged.
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <string_view>

#include "app/control_ids.h"
#include "app/dispatch.h"
#include "app/panel_state.h"
#include "app/program.h"
#include "bench_pictures.h"
#include "benchmarks.h"

namespace tramelle::bench {
namespace {

// One button with the panel it is pressed on, and the most it may take as a
// multiple of copying the canvas. A method joins the benchmark with one row.
struct PressCase {
  std::string_view name;
  int command;
  double target_ratio;
  std::u16string_view size = u"8";    // matrix size box (4003)
  std::u16string_view levels = u"4";  // each of the three level boxes
};

constexpr double kTiledTarget = 3;

constexpr auto kPressCases = std::to_array<PressCase>({
    {"ordered_2", kOrderedDitherCommand, kTiledTarget, u"2"},
    {"ordered_8", kOrderedDitherCommand, kTiledTarget, u"8"},
    {"ordered_64", kOrderedDitherCommand, kTiledTarget, u"64"},
    {"monochrome_8", kMonochromeDitherCommand, kTiledTarget},
    {"cluster_dot_4", kClusterDot4Command, kTiledTarget},
    {"cluster_dot_8", kClusterDot8Command, kTiledTarget},
    {"random_matrix_8", kRandomMatrixCommand, kTiledTarget},
    {"supercell_select_3", kSupercellSelect3Command, 6},
    {"white_noise", kWhiteNoiseCommand, 6},
    {"supercell_select_2", kSupercellSelect2Command, 6},
    {"diagonal_5", kDiagonalTile5Command, 3},
    {"diagonal_8", kDiagonalTile8Command, 3},
    {"combi_screen", kCombiScreenCommand, 3},
    {"modified_random", kModifiedRandomCommand, 30},
});

void BM_Press(benchmark::State& state, PressCase press) {
  PanelState panel;
  for (int box : {kRedLevelBox, kGreenLevelBox, kBlueLevelBox}) panel.SetBoxText(box, press.levels);
  panel.SetBoxText(kMatrixSizeBox, press.size);
  Program program(panel);
  const int edge = static_cast<int>(state.range(0));
  if (edge != program.SourceSurface.width()) program.ReplacePicture(EnlargedPhotograph(edge));
  if (const Status s = OnCommand(program, press.command, 0); !s.ok()) {
    state.SkipWithError(s.english().c_str());
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(OnCommand(program, press.command, 0));
    benchmark::ClobberMemory();
  }
  CountPixels(state, program.CanvasSurface.pixel_count(), press.target_ratio);
}

}  // namespace

void RegisterPressBenchmarks() {
  for (const PressCase& press : kPressCases) {
    benchmark::RegisterBenchmark(("BM_Press/" + std::string(press.name)).c_str(), BM_Press, press)
        ->Arg(kSmallEdge)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
  }
}

}  // namespace tramelle::bench
