/*
 * Lets window tests find controls by id, click them, and compare what is painted with a surface
 * pixel by pixel. Modal windows are handled by a timer that fires inside their own event loop,
 * since the call that opens one blocks until it closes. A scoped object redirects the cache
 * directory through the environment and puts the old value back.
 */
#include "window_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QPixmap>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QVariant>

namespace tramelle::qt_test {

QWidget* FindControl(const ClassicPanel& window, int id) {
  // Looks at direct children only. A widget without the property reads as 0, so 0 cannot serve as
  // an id to search for.
  for (QObject* child : window.children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    if (widget != nullptr && widget->property(kControlIdProperty).toInt() == id) return widget;
  }
  return nullptr;
}

QImage PaintedCanvas(ClassicPanel& window) {
  return window.grab(QRect(10, 10, 400, 400)).toImage().convertToFormat(QImage::Format_RGB32);
}

::testing::AssertionResult ShowsSurface(const QImage& painted, const Surface& surface, int scale) {
  if (painted.width() != surface.width() * scale || painted.height() != surface.height() * scale)
    return ::testing::AssertionFailure()
           << "painted " << painted.width() << "x" << painted.height() << ", expected "
           << surface.width() * scale << "x" << surface.height() * scale;
  for (int y = 0; y < painted.height(); ++y) {
    for (int x = 0; x < painted.width(); ++x) {
      const QRgb shown = painted.pixel(x, y);
      // Integer division maps each block of scale x scale device pixels to one surface pixel: at
      // scale 2, columns 6 and 7 both read column 3.
      const ColourWord want = surface.Pixel(x / scale, y / scale);
      if (qRed(shown) != RedOf(want) || qGreen(shown) != GreenOf(want) ||
          qBlue(shown) != BlueOf(want))
        return ::testing::AssertionFailure()
               << "device pixel (" << x << ", " << y << ") shows #" << std::hex
               << (shown & 0xFFFFFFu) << ", canvas word is 0x" << want;
    }
  }
  return ::testing::AssertionSuccess();
}

bool WhileModal(const std::function<void()>& action, const std::function<void(QWidget&)>& inspect) {
  bool opened = false;
  QTimer probe;  // dies with this call, so it cannot fire into a later test
  probe.setSingleShot(true);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) return;
    opened = true;
    inspect(*modal);
    // Needed for action() to return, as it waits in the modal loop.
    modal->close();
  });
  // Must be started before the action: the timer fires in the loop the action enters. If the
  // action opens nothing and returns, the result is false.
  probe.start(0);
  action();
  return opened;
}

QString ReplayArguments(const QString& line) {
  QString arguments = line.mid(QStringLiteral("tramelle-cli").size());
  const qsizetype save = arguments.lastIndexOf(QStringLiteral(" --save "));
  // A saved name has no blank unquoted; a quoted one ends in a quote.
  if (save >= 0 && !arguments.mid(save + 8).contains(' ')) arguments.truncate(save);
  return arguments;
}

void PressButton(const ClassicPanel& window, int id) {
  auto* button = Control<QAbstractButton>(window, id);
  // A failure leaves only this function; the calling test goes on.
  ASSERT_NE(button, nullptr) << "no button " << id;
  QTest::mouseClick(button, Qt::LeftButton);
}

ScopedCacheHome::ScopedCacheHome()
    : had_(qEnvironmentVariableIsSet("XDG_CACHE_HOME")), old_(qgetenv("XDG_CACHE_HOME")) {
  QStandardPaths::setTestModeEnabled(false);  // it would hide XDG_CACHE_HOME
  qputenv("XDG_CACHE_HOME", QFile::encodeName(QString::fromStdString(dir_.path().string())));
}

ScopedCacheHome::~ScopedCacheHome() {
  if (had_) {
    // Tells a variable that was set but empty from one that was not set, which the old value alone
    // could not.
    qputenv("XDG_CACHE_HOME", old_);
  } else {
    qunsetenv("XDG_CACHE_HOME");
  }
}

}  // namespace tramelle::qt_test
