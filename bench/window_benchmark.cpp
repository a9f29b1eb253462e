// The time from a button press to the painted canvas in the real window,
// under Qt's offscreen platform: the click runs the command through the
// window's wiring, and the canvas area is then painted at once.
#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "app/control_ids.h"
#include "app/qt/mainwindow.h"
#include "benchmarks.h"

namespace tramelle::bench {
namespace {

struct WindowCase {
  std::string_view name;
  int command;
};

constexpr auto kWindowCases = std::to_array<WindowCase>({
    {"ordered_8", kOrderedDitherCommand},
    {"monochrome_8", kMonochromeDitherCommand},
    {"source", kShowSourceCommand},
    {"cluster_dot_4", kClusterDot4Command},
    {"cluster_dot_8", kClusterDot8Command},
    {"random_matrix_8", kRandomMatrixCommand},
    {"select_3", kSupercellSelect3Command},
    {"white_noise", kWhiteNoiseCommand},
    {"select_2", kSupercellSelect2Command},
    {"diagonal_5", kDiagonalTile5Command},
    {"diagonal_8", kDiagonalTile8Command},
    {"supercell", kCombiScreenCommand},
    {"modified_random", kModifiedRandomCommand},
});

constexpr double kTargetMilliseconds = 2;
const QRect kCanvasArea(10, 10, 400, 400);

QAbstractButton* Button(const MainWindow& window, int id) {
  for (QObject* child : window.children()) {
    auto* button = qobject_cast<QAbstractButton*>(child);
    if (button != nullptr && button->property(kControlIdProperty).toInt() == id) return button;
  }
  return nullptr;
}

void BM_WindowPress(benchmark::State& state, WindowCase press) {
  MainWindow window;
  for (int box : {kRedLevelBox, kGreenLevelBox, kBlueLevelBox}) window.SetBoxText(box, u"4");
  window.SetBoxText(kMatrixSizeBox, u"8");
  window.show();
  QApplication::processEvents();
  QAbstractButton* button = Button(window, press.command);
  if (button == nullptr) {
    state.SkipWithError("no such button");
    return;
  }
  for (auto _ : state) {
    button->click();
    window.repaint(kCanvasArea);
  }
  if (press.command != kModifiedRandomCommand) state.counters["target_ms"] = kTargetMilliseconds;
}

}  // namespace

std::shared_ptr<void> RegisterWindowBenchmarks() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "tramelle_bench";
  static char* argv[] = {name, nullptr};
  auto application = std::make_shared<QApplication>(argc, argv);
  for (const WindowCase& press : kWindowCases) {
    benchmark::RegisterBenchmark(("BM_WindowPress/" + std::string(press.name) + "/400").c_str(),
                                 BM_WindowPress, press)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
  }
  return application;
}

}  // namespace tramelle::bench
