// Tramelle: the desktop program. Of the command line only --version is looked
// at, and the process ends with 0 when the window closes, also when it cannot
// open.
#include <QApplication>
#include <QFont>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/qt/mainwindow.h"
#include "base/version.h"

namespace {

// Qt gives up on a missing display with a fatal message; say what happened
// and end like any other run instead of aborting.
void EndQuietlyOnFatal(QtMsgType type, const QMessageLogContext&, const QString& message) {
  std::fprintf(stderr, "%s\n", qPrintable(message));
  if (type != QtFatalMsg) return;
  std::fputs("tramelle: cannot open the window here; tramelle-cli renders without a display\n",
             stderr);
  std::_Exit(0);
}

// Han characters shown with Japanese glyph forms wherever the font is there.
void PreferJapaneseGlyphs(QApplication& app) {
  QFont font = app.font();
  font.setFamilies({font.family(), QStringLiteral("Noto Sans CJK JP")});
  app.setFont(font);
}

}  // namespace

int main(int argc, char** argv) {
  // Answered before Qt starts, so that it works without a display.
  if (argc > 1 && std::string_view(argv[1]) == "--version") {
    std::printf("tramelle %.*s\n", static_cast<int>(tramelle::kVersion.size()),
                tramelle::kVersion.data());
    return 0;
  }
  int qt_argc = 1;  // the program's own name only
  const QtMessageHandler qt_handler = qInstallMessageHandler(EndQuietlyOnFatal);
  QApplication app(qt_argc, argv);
  qInstallMessageHandler(qt_handler);
  PreferJapaneseGlyphs(app);
  tramelle::MainWindow window;
  window.show();
  app.exec();
  return 0;
}
