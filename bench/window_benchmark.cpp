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

#include "app/command_table.h"
#include "app/control_ids.h"
#include "app/qt/mainwindow.h"
#include "benchmarks.h"

namespace tramelle::bench {
namespace {

constexpr double kTargetMilliseconds = 2;
const QRect kCanvasArea(10, 10, 400, 400);

QAbstractButton* Button(const MainWindow& window, int id) {
  for (QObject* child : window.children()) {
    auto* button = qobject_cast<QAbstractButton*>(child);
    if (button != nullptr && button->property(kControlIdProperty).toInt() == id) return button;
  }
  return nullptr;
}

void BM_WindowPress(benchmark::State& state, int command) {
  MainWindow window;
  for (int box : {kRedLevelBox, kGreenLevelBox, kBlueLevelBox}) window.SetBoxText(box, u"4");
  window.SetBoxText(kMatrixSizeBox, u"8");
  window.show();
  QApplication::processEvents();
  QAbstractButton* button = Button(window, command);
  if (button == nullptr) {
    state.SkipWithError("no such button");
    return;
  }
  for (auto _ : state) {
    button->click();
    window.repaint(kCanvasArea);
  }
  if (command != kModifiedRandomCommand) state.counters["target_ms"] = kTargetMilliseconds;
}

}  // namespace

std::shared_ptr<void> RegisterWindowBenchmarks() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "tramelle_bench";
  static char* argv[] = {name, nullptr};
  auto application = std::make_shared<QApplication>(argc, argv);
  // Every command with a button that changes the canvas; the views open modal dialogs.
  for (const CommandRow& row : CommandTable()) {
    if (row.kind == CommandKind::kView) continue;
    benchmark::RegisterBenchmark(("BM_WindowPress/" + std::string(row.cli_name) + "/400").c_str(),
                                 BM_WindowPress, row.id)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
  }
  return application;
}

}  // namespace tramelle::bench
