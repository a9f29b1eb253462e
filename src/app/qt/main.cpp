// Tramelle: the desktop program. `tramelle [--classic] [FILE]`: FILE becomes
// the picture; --classic shows the window without menu and status bar. Only
// --version is answered without a window. The process ends with 0 when the
// window closes, also when it cannot open.
#include <QApplication>
#include <QFont>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/qt/studiowindow.h"
#include "base/version.h"
#include "picture/safe_file.h"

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

struct Arguments {
  bool classic = false;
  QString picture;
};

// Unknown options are reported and passed over: the window opens anyway.
Arguments ReadArguments(int argc, char** argv) {
  Arguments args;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--classic") {
      args.classic = true;
    } else if (arg.size() > 1 && arg.front() == '-' && arg != "--") {
      std::fprintf(stderr, "tramelle: unknown option %s passed over\n", argv[i]);
    } else if (arg != "--" && args.picture.isEmpty()) {
      args.picture = QString::fromLocal8Bit(argv[i]);
    }
  }
  return args;
}

}  // namespace

int main(int argc, char** argv) {
  tramelle::OpenStandardDescriptors();
  // Answered before Qt starts, so that it works without a display.
  if (argc > 1 && std::string_view(argv[1]) == "--version") {
    std::printf("tramelle %.*s\n", static_cast<int>(tramelle::kVersion.size()),
                tramelle::kVersion.data());
    return 0;
  }
  const Arguments args = ReadArguments(argc, argv);
  int qt_argc = 1;  // the program's own name only
  const QtMessageHandler qt_handler = qInstallMessageHandler(EndQuietlyOnFatal);
  QApplication app(qt_argc, argv);
  qInstallMessageHandler(qt_handler);
  PreferJapaneseGlyphs(app);
  tramelle::StudioWindow window(args.classic ? tramelle::StudioWindow::Look::kClassic
                                             : tramelle::StudioWindow::Look::kStudio);
  window.show();
  // Opened once the window shows, so that a refusal has a window to stand on.
  if (!args.picture.isEmpty())
    QTimer::singleShot(0, &window, [&window, path = args.picture] { window.openPicture(path); });
  app.exec();
  return 0;
}
