// Tramelle: the desktop program. `tramelle [--classic] [FILE]`: FILE becomes
// the picture; --classic shows the window without menu and status bar.
// --help and --version are answered without a window. The process ends with
// 0 when the window closes, also when it cannot open.
#include <QApplication>
#include <QFont>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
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

constexpr char kUsage[] =
    "usage: tramelle [--classic] [FILE]\n"
    "Opens the dithering studio; FILE (PNG, JPEG, BMP, PPM) becomes the picture.\n"
    "\n"
    "  --classic   the classic window alone, without menu and status bar\n"
    "  --help      print this text and exit\n"
    "  --version   print the version and exit\n"
    "\n"
    "tramelle-cli renders the same methods without a window (tramelle-cli --help).\n";

// The answer to --help or --version anywhere before "--", if asked.
std::optional<std::string> Answer(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;
    if (arg == "--help" || arg == "-h") return std::string(kUsage);
    if (arg == "--version") return "tramelle " + std::string(tramelle::kVersion) + "\n";
  }
  return {};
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
  if (const std::optional<std::string> answer = Answer(argc, argv)) {
    std::fputs(answer->c_str(), stdout);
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
