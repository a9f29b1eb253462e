// The time from a button press to the painted canvas in the real window,
// under Qt's offscreen platform: the click runs the command through the
// window's wiring, and the canvas area is then painted at once.
#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "app/command_table.h"
#include "app/control_ids.h"
#include "app/program.h"
#include "app/qt/canvasview.h"
#include "app/qt/classicpanel.h"
#include "app/qt/studiowindow.h"
#include "app/source_shaping.h"
#include "bench_pictures.h"
#include "benchmarks.h"
#include "picture/picture_file.h"

namespace tramelle::bench {
namespace {

constexpr double kTargetMilliseconds = 2;
const QRect kCanvasArea(10, 10, 400, 400);

QAbstractButton* Button(const ClassicPanel& window, int id) {
  for (QObject* child : window.children()) {
    auto* button = qobject_cast<QAbstractButton*>(child);
    if (button != nullptr && button->property(kControlIdProperty).toInt() == id) return button;
  }
  return nullptr;
}

// A command with a button is clicked; one without (blue noise, error
// diffusion, ...) runs as the studio's menu runs it.
void BM_WindowPress(benchmark::State& state, int command) {
  ClassicPanel window;
  for (int box : {kRedLevelBox, kGreenLevelBox, kBlueLevelBox}) window.SetBoxText(box, u"4");
  window.SetBoxText(kMatrixSizeBox, u"8");
  LoadBenchCustomMatrix(window.program());
  window.show();
  QApplication::processEvents();
  QAbstractButton* button = Button(window, command);
  for (auto _ : state) {
    if (button != nullptr)
      button->click();
    else
      window.runCommand(command, kButtonClicked);
    window.repaint(kCanvasArea);
  }
  state.counters["target_ms"] = kTargetMilliseconds;
}

// One paint of the whole view after a press, at a zoom; `grown` runs it in
// the studio window enlarged to 1600 x 1000, where the view is 1150 x 940.
void BM_ViewRepaint(benchmark::State& state, int zoom, bool grown) {
  StudioWindow studio;
  ClassicPanel& area = studio.panel();
  studio.show();
  QApplication::processEvents();
  if (grown) studio.resize(1600, 1000);
  QApplication::processEvents();
  Button(area, kOrderedDitherCommand)->click();
  area.view().zoomTo(zoom);
  const QRect view = area.view().area();
  if (grown && view.width() < 1000) {
    state.SkipWithError("the window did not grow");
    return;
  }
  for (auto _ : state) area.view().viewport()->repaint();
  state.counters["target_ms"] = kTargetMilliseconds;
}

// One paint after the view moved by a picture pixel, so that nothing drawn
// for the last paint serves this one. The scroll bars move and repaint too,
// as they do while the user pans; the style draws them, at a cost of its
// own, so the goal is the pan's: a paint within a frame of a 60 Hz screen,
// as the pointer moves.
void BM_ViewPan(benchmark::State& state, int zoom, bool grown) {
  StudioWindow studio;
  ClassicPanel& area = studio.panel();
  studio.show();
  QApplication::processEvents();
  if (grown) studio.resize(1600, 1000);
  QApplication::processEvents();
  Button(area, kOrderedDitherCommand)->click();
  area.view().zoomTo(zoom);
  // Back and forth by a picture pixel, first away from the end the zoom
  // about the middle may have left the view at.
  const QPoint start = area.view().scroll();
  int step = start.x() >= zoom && start.y() >= zoom ? -zoom : zoom;
  area.view().scrollBy({step, step});
  if (area.view().scroll() != start + QPoint(step, step)) {
    state.SkipWithError("the picture fits: nothing to pan");
    return;
  }
  step = -step;
  for (auto _ : state) {
    area.view().scrollBy({step, step});
    step = -step;
    area.view().viewport()->repaint();
  }
  state.counters["target_ms"] = 1000.0 / 60;
}

// One paint of the view with the lens on: the grids, every shown pixel's
// threshold read from its explanation and written in its cell. A paint
// within a frame of a 60 Hz screen keeps the cursor keys smooth.
void BM_LensRepaint(benchmark::State& state, int command, int zoom, bool grown) {
  StudioWindow studio;
  ClassicPanel& area = studio.panel();
  area.SetBoxText(kMatrixSizeBox, u"8");
  studio.show();
  QApplication::processEvents();
  if (grown) studio.resize(1600, 1000);
  QApplication::processEvents();
  area.runCommand(command, kButtonClicked);
  studio.setLensOn(true);
  area.view().zoomTo(zoom);
  if (!area.view().lensShows()) {
    state.SkipWithError("the lens does not show");
    return;
  }
  for (auto _ : state) area.view().viewport()->repaint();
  const QSize seen = area.view().viewport()->size();
  state.SetItemsProcessed(state.iterations() * (seen.width() / zoom) * (seen.height() / zoom));
  state.counters["target_ms"] = 1000.0 / 60;
}

// One preview of Image > Adjust...: the picture under a new tone, the
// canvas's method on it at a strength, the canvas painted. A preview within
// a frame of a 60 Hz screen follows the slider without lag; the dialog
// coalesces the slider's values, so a slower one only shows fewer steps.
void BM_AdjustPreview(benchmark::State& state, int command, int edge) {
  StudioWindow studio;
  ClassicPanel& area = studio.panel();
  studio.show();
  QApplication::processEvents();
  area.showPicture(EnlargedPhotograph(edge), "");
  area.runCommand(command, kButtonClicked);
  Program preview(area.program());
  SourceShaping shaping;  // the picture opened as read, as the window holds it
  int step = 0;
  for (auto _ : state) {
    const Tone tone{.brightness = 0.01 * (step++ % 50), .gamma = 1.2};
    if (!RenderAdjusted(preview, shaping, tone, 0.8, command).ok()) {
      state.SkipWithError("the preview was refused");
      return;
    }
    area.showPreview(preview.CanvasSurface);
    area.view().viewport()->repaint();
  }
  CountPixels(state, static_cast<std::size_t>(edge) * edge);
  state.counters["target_ms"] = 1000.0 / 60;
}

// An 8000 x 8000 PNG, written once.
const std::string& LargePng() {
  static const std::string path = [] {
    const std::string file =
        (std::filesystem::temp_directory_path() / "tramelle-bench-8000.png").string();
    if (!std::filesystem::exists(file) &&
        !SavePictureFile(EnlargedPhotograph(kLargeEdge), file).ok())
      return std::string();
    return file;
  }();
  return path;
}

// What the command line takes to decode the picture: the baseline of the
// window's open below, which may take at most 1.5 times as long.
void BM_CliDecodePng(benchmark::State& state) {
  const std::string& file = LargePng();
  for (auto _ : state) {
    Surface picture;
    if (!LoadPictureFile(file, picture).ok()) state.SkipWithError("cannot read the picture");
    benchmark::DoNotOptimize(picture);
  }
}

// From the file to the painted picture: decode, source, canvas, paint. Each
// iteration also decodes the file alone, right before, so that the ratio to
// the tool's decode is taken under the same load of the machine.
void BM_WindowOpenPng(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const QString file = QString::fromStdString(LargePng());
  StudioWindow window(StudioWindow::Look::kClassic);
  window.show();
  QApplication::processEvents();
  Clock::duration decoding{}, opening{};
  for (auto _ : state) {
    state.PauseTiming();
    const Clock::time_point start = Clock::now();
    {
      Surface picture;
      if (!LoadPictureFile(file.toStdString(), picture).ok())
        state.SkipWithError("cannot read the picture");
      benchmark::DoNotOptimize(picture);
    }
    decoding += Clock::now() - start;
    state.ResumeTiming();
    const Clock::time_point opened = Clock::now();
    if (!window.openPicture(file)) state.SkipWithError("the picture did not open");
    window.panel().view().viewport()->repaint();
    opening += Clock::now() - opened;
  }
  state.counters["ratio_to_decode"] =
      std::chrono::duration<double>(opening) / std::chrono::duration<double>(decoding);
  state.counters["target_ratio"] = 1.5;
}

}  // namespace

std::shared_ptr<void> RegisterWindowBenchmarks() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "tramelle_bench";
  static char* argv[] = {name, nullptr};
  auto application = std::make_shared<QApplication>(argc, argv);
  // Every command that changes the canvas; the views open modal dialogs.
  for (const CommandRow& row : CommandTable()) {
    if (row.kind == CommandKind::kView) continue;
    benchmark::RegisterBenchmark(("BM_WindowPress/" + std::string(row.cli_name) + "/400").c_str(),
                                 BM_WindowPress, row.id)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
  }
  for (bool grown : {false, true}) {
    for (int zoom : {1, 2, 4, 8, 32}) {
      const std::string name = std::string("BM_ViewRepaint/") + (grown ? "grown" : "classic") +
                               "/zoom_" + std::to_string(zoom) + "/400";
      benchmark::RegisterBenchmark(name.c_str(), BM_ViewRepaint, zoom, grown)
          ->Unit(benchmark::kMicrosecond)
          ->UseRealTime();
      if (zoom == 1) continue;  // a view at 1:1 that moves draws as one that stays
      const std::string pan = std::string("BM_ViewPan/") + (grown ? "grown" : "classic") +
                              "/zoom_" + std::to_string(zoom) + "/400";
      benchmark::RegisterBenchmark(pan.c_str(), BM_ViewPan, zoom, grown)
          ->Unit(benchmark::kMicrosecond)
          ->UseRealTime();
    }
  }
  for (const auto& [command, name] :
       {std::pair{kOrderedDitherCommand, "ordered"}, std::pair{kSupercellSelect3Command, "select3"},
        std::pair{kModifiedRandomCommand, "modified-random"}}) {
    for (bool grown : {false, true}) {
      for (int zoom : {CanvasView::kLensZoom, CanvasView::kMaxZoom}) {
        const std::string bench_name = std::string("BM_LensRepaint/") + name + "/" +
                                       (grown ? "grown" : "classic") + "/zoom_" +
                                       std::to_string(zoom) + "/400";
        benchmark::RegisterBenchmark(bench_name.c_str(), BM_LensRepaint, command, zoom, grown)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
      }
    }
  }
  for (const auto& [command, name] : {std::pair{kOrderedDitherCommand, "ordered"},
                                      std::pair{kFloydSteinbergCommand, "floyd-steinberg"}}) {
    for (int edge : {400, 2000}) {
      const std::string bench_name =
          std::string("BM_AdjustPreview/") + name + "/" + std::to_string(edge);
      benchmark::RegisterBenchmark(bench_name.c_str(), BM_AdjustPreview, command, edge)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
  benchmark::RegisterBenchmark("BM_CliDecodePng/8000", BM_CliDecodePng)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(3);
  benchmark::RegisterBenchmark("BM_WindowOpenPng/8000", BM_WindowOpenPng)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(3);
  return application;
}

}  // namespace tramelle::bench
