// Helpers for driving the real window under test.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <QWidget>
#include <filesystem>
#include <functional>

#include "../temp_dir.h"
#include "app/qt/classicpanel.h"
#include "surface/surface.h"

namespace tramelle::qt_test {

// The first child control carrying `id`, in creation order; null if none.
QWidget* FindControl(const ClassicPanel& window, int id);

template <class Widget>
Widget* Control(const ClassicPanel& window, int id) {
  return qobject_cast<Widget*>(FindControl(window, id));
}

// The canvas area (client (10, 10), 400 x 400) as the window paints it, in
// device pixels.
QImage PaintedCanvas(ClassicPanel& window);

// Whether `painted` shows every pixel of `surface` as a square of
// `scale` x `scale` device pixels of exactly its colour.
::testing::AssertionResult ShowsSurface(const QImage& painted, const Surface& surface,
                                        int scale = 1);

// Runs `action`, which should open a modal window; `inspect` sees that window
// while it runs, then it is closed. Returns whether one opened.
bool WhileModal(const std::function<void()>& action, const std::function<void(QWidget&)>& inspect);

// The arguments of a copied tramelle-cli line, without the program's name
// and without a --save it ends with, for a test to add steps of its own.
QString ReplayArguments(const QString& line);

// A left click in the middle of the push button `id`, as the user makes it.
void PressButton(const ClassicPanel& window, int id);

// XDG_CACHE_HOME on a folder of its own while the object lives, so that
// pasted pictures land there and not in the user's cache.
class ScopedCacheHome {
 public:
  ScopedCacheHome();
  ~ScopedCacheHome();
  ScopedCacheHome(const ScopedCacheHome&) = delete;
  ScopedCacheHome& operator=(const ScopedCacheHome&) = delete;

  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path pasted() const { return dir_.path() / "tramelle" / "pasted"; }

 private:
  testing::TempDir dir_;
  bool had_ = false;
  QByteArray old_;
};

}  // namespace tramelle::qt_test
