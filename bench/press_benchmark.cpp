// Every method through the path a button press takes in the window:
// OnCommand on a Program whose panel holds the settings. A press includes
// everything the command does (reading the boxes, building the matrix, the
// per-run tables), not only the pixel loop. The pictures are the photograph
// at 400x400 and, for larger edges, the photograph enlarged. Every method
// runs once on the sRGB values and once in linear light ("_linear"); bench/run
// sets the two side by side. Error diffusion runs serpentine too ("_serpentine").
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/control_ids.h"
#include "app/dispatch.h"
#include "app/panel_state.h"
#include "app/program.h"
#include "bench_pictures.h"
#include "benchmarks.h"
#include "dither/error_diffusion.h"

namespace tramelle::bench {
namespace {

// One press with the panel it is made on, and the most it may take as a
// multiple of copying the canvas (0: no target).
struct PressCase {
  std::string name;
  int command;
  double target_ratio;
  std::u16string_view size = u"8";    // matrix size box (4003)
  std::u16string_view levels = u"4";  // each of the three level boxes
  bool linear = false;                // Program::LinearLight
  bool serpentine = false;            // Program::Serpentine
};

constexpr double kTiledTarget = 3;
// Linear light, as a multiple of the same press on the sRGB values; bench/run
// checks it.
constexpr double kLinearTarget = 1.5;
// Error diffusion works pixel after pixel, each waiting for its neighbours' errors.
constexpr double kDiffusionTarget = 30;

// The targets of the methods that have one, by command.
struct PressTarget {
  int command;
  double ratio;
};
constexpr auto kPressTargets = std::to_array<PressTarget>({
    {kOrderedDitherCommand, kTiledTarget},
    {kMonochromeDitherCommand, kTiledTarget},
    {kClusterDot4Command, kTiledTarget},
    {kClusterDot8Command, kTiledTarget},
    {kRandomMatrixCommand, kTiledTarget},
    {kSupercellSelect3Command, 6},
    {kWhiteNoiseCommand, 6},
    {kSupercellSelect2Command, 6},
    {kDiagonalTile5Command, 3},
    {kDiagonalTile8Command, 3},
    {kCombiScreenCommand, 3},
    {kModifiedRandomCommand, 30},
    {kBlueNoise16Command, kTiledTarget},
    {kBlueNoise32Command, kTiledTarget},
    {kBlueNoise64Command, kTiledTarget},
    {kCustomMatrixCommand, kTiledTarget},
    {kFloydSteinbergCommand, kDiffusionTarget},
    {kJarvisJudiceNinkeCommand, kDiffusionTarget},
    {kStuckiCommand, kDiffusionTarget},
    {kAtkinsonCommand, kDiffusionTarget},
    {kBurkesCommand, kDiffusionTarget},
    {kSierraCommand, kDiffusionTarget},
    {kSierraLiteCommand, kDiffusionTarget},
});

double TargetOf(int command) {
  for (const PressTarget& target : kPressTargets) {
    if (target.command == command) return target.ratio;
  }
  return 0;
}

// Every method of the table at matrix size 8, and the ordered dither at the
// smallest and the largest size as well; each also in linear light.
std::vector<PressCase> PressCases() {
  std::vector<PressCase> cases;
  for (const CommandRow& row : CommandTable()) {
    if (row.kind != CommandKind::kMethod) continue;
    cases.push_back({std::string(row.cli_name), row.id, TargetOf(row.id)});
  }
  cases.push_back({"ordered_2", kOrderedDitherCommand, kTiledTarget, u"2"});
  cases.push_back({"ordered_64", kOrderedDitherCommand, kTiledTarget, u"64"});
  const std::size_t srgb_cases = cases.size();
  // Error diffusion with odd rows from the right, which keeps it on one thread.
  for (const CommandRow& row : CommandTable()) {
    if (row.id < kFloydSteinbergCommand || row.id > kSierraLiteCommand) continue;
    cases.push_back({std::string(row.cli_name) + "_serpentine", row.id, kDiffusionTarget});
    cases.back().serpentine = true;
  }
  for (std::size_t i = 0; i < srgb_cases; ++i) {
    PressCase linear = cases[i];
    linear.name += "_linear";
    linear.target_ratio = 0;
    linear.linear = true;
    cases.push_back(linear);
  }
  return cases;
}

void BM_Press(benchmark::State& state, PressCase press) {
  PanelState panel;
  for (int box : {kRedLevelBox, kGreenLevelBox, kBlueLevelBox}) panel.SetBoxText(box, press.levels);
  panel.SetBoxText(kMatrixSizeBox, press.size);
  Program program(panel);
  program.LinearLight = press.linear;
  program.Serpentine = press.serpentine;
  LoadBenchCustomMatrix(program);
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
  if (press.linear) state.counters["target_vs_srgb"] = kLinearTarget;
}

// Floyd-Steinberg and Jarvis-Judice-Ninke called directly, in sRGB and in
// linear light, on one thread (the lanes where they take the run), on four
// (rows as a wavefront) and left to choose, at 400x400 and 8000x8000: where
// threads pay. TRAMELLE_FORCE_ISA=portable shows the runs without lanes.
void BM_DiffusionThreads(benchmark::State& state, DiffusionKernel kernel, bool linear,
                         int threads) {
  const Surface& source = EnlargedPhotograph(static_cast<int>(state.range(0)));
  const ErrorDiffusionParams params{.kernel = kernel, .linear = linear, .threads = threads};
  Surface canvas(source.width(), source.height());
  for (auto _ : state) {
    RenderErrorDiffusion(source, canvas, {4, 4, 4}, params);
    benchmark::DoNotOptimize(canvas.Pixels().data());
    benchmark::ClobberMemory();
  }
  // A row timed on several threads stands only for the one-thread result.
  if (threads != 1) {
    Surface one(source.width(), source.height());
    ErrorDiffusionParams serial = params;
    serial.threads = 1;
    RenderErrorDiffusion(source, one, {4, 4, 4}, serial);
    if (one != canvas) state.SkipWithError("differs from the one-thread result");
  }
  CountPixels(state, source.pixel_count());
}

}  // namespace

void RegisterPressBenchmarks() {
  for (const PressCase& press : PressCases()) {
    benchmark::RegisterBenchmark(("BM_Press/" + press.name).c_str(), BM_Press, press)
        ->Arg(kSmallEdge)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
  }
  for (const auto& [name, kernel] : {std::pair{"floyd-steinberg", DiffusionKernel::kFloydSteinberg},
                                     std::pair{"jarvis", DiffusionKernel::kJarvisJudiceNinke}}) {
    for (bool linear : {false, true}) {
      for (int threads : {1, 2, 4, 8, kAutoThreads}) {
        const std::string thread_name =
            threads == kAutoThreads ? "auto" : "threads" + std::to_string(threads);
        benchmark::RegisterBenchmark(
            ("BM_Diffusion/" + std::string(name) + (linear ? "_linear_" : "_") + thread_name)
                .c_str(),
            BM_DiffusionThreads, kernel, linear, threads)
            ->Arg(kSmallEdge)
            ->Arg(kLargeEdge)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
      }
    }
  }
}

}  // namespace tramelle::bench
