// Pictures in and out of the window: open, drop, paste, save, copy, and the
// copied command replayed through the built tramelle-cli.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <fstream>

#include "../temp_dir.h"
#include "app/control_ids.h"
#include "app/program.h"
#include "app/qt/surfaceimage.h"
#include "picture/picture_file.h"
#include "window_fixture.h"

namespace tramelle {
namespace {

namespace fs = std::filesystem;
using qt_test::Control;
using qt_test::PaintedCanvas;
using qt_test::PressButton;
using qt_test::ShowsSurface;
using qt_test::WhileModal;
using testing::TempDir;

Surface Picture(int width, int height) {
  Surface picture(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) picture.SetPixel(x, y, PackColour(5 * x, 3 * y, (x * y) % 256));
  return picture;
}

// The text of the message box `action` opens; empty if none opened.
QString MessageOf(const std::function<void()>& action) {
  QString text;
  WhileModal(action, [&](QWidget& modal) {
    if (auto* box = qobject_cast<QMessageBox*>(&modal)) {
      text = box->text();
      EXPECT_EQ(box->textFormat(), Qt::PlainText);
    }
  });
  return text;
}

TEST(Open, MakesThePictureTheSourceAndShowsIt) {
  TempDir dir;
  const Surface picture = Picture(120, 90);
  ASSERT_TRUE(SavePictureFile(picture, dir / "mine.png").ok());
  MainWindow window;
  ASSERT_TRUE(window.openPicture(QString::fromStdString(dir / "mine.png")));
  EXPECT_EQ(window.program().SourceSurface, picture);
  EXPECT_EQ(window.program().CanvasSurface, picture);
  EXPECT_TRUE(ShowsSurface(PaintedCanvas(window).copy(0, 0, 120, 90), picture));
  EXPECT_EQ(window.pictureFile(), QString::fromStdString(dir / "mine.png"));
}

TEST(Open, RefusedFileNamesItsReasonAndChangesNothing) {
  TempDir dir;
  std::ofstream(dir / "broken.png") << "not a picture at all";
  MainWindow window;
  PressButton(window, kCombiScreenCommand);
  const Surface canvas = window.program().CanvasSurface;
  const Surface source = window.program().SourceSurface;
  const QString path = QString::fromStdString(dir / "broken.png");
  bool opened = true;
  const QString text = MessageOf([&] { opened = window.openPicture(path); });
  EXPECT_FALSE(opened);
  EXPECT_TRUE(text.startsWith("cannot read picture \"" + path + "\": ")) << text.toStdString();
  EXPECT_GT(text.size(), path.size() + 25);
  EXPECT_EQ(window.program().CanvasSurface, canvas);
  EXPECT_EQ(window.program().SourceSurface, source);
  EXPECT_EQ(window.program().CanvasCommand, kCombiScreenCommand);
}

TEST(Drop, AFileDroppedOnTheWindowOpens) {
  TempDir dir;
  const Surface picture = Picture(64, 48);
  ASSERT_TRUE(SavePictureFile(picture, dir / "dropped.bmp").ok());
  MainWindow window;
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(dir / "dropped.bmp"))});
  QDragEnterEvent enter(QPoint(200, 200), Qt::CopyAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(&window, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(200, 200), Qt::CopyAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(&window, &drop);
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_EQ(window.pictureFile().toStdString(), dir / "dropped.bmp");
  EXPECT_EQ(window.program().SourceSurface, picture);
}

TEST(Paste, AnImageFromTheClipboardBecomesThePicture) {
  QStandardPaths::setTestModeEnabled(true);
  const Surface picture = Picture(33, 21);
  QApplication::clipboard()->setImage(ToImage(picture));
  MainWindow window;
  window.pasteFromClipboard();
  EXPECT_EQ(window.program().SourceSurface, picture);
  // The pasted picture is kept where the command line can read it again.
  Surface kept;
  const Status status = LoadPictureFile(window.pictureFile().toStdString(), kept);
  ASSERT_TRUE(status.ok()) << status.english();
  EXPECT_EQ(kept, picture);

  QApplication::clipboard()->setText("no picture");
  const QString text = MessageOf([&] { window.pasteFromClipboard(); });
  EXPECT_EQ(text, "the clipboard holds no picture");
  EXPECT_EQ(window.program().SourceSurface, picture);
}

TEST(Save, WritesTheCanvasAndNamesAFailure) {
  TempDir dir;
  MainWindow window;
  PressButton(window, kDiagonalTile5Command);
  for (const char* name : {"out.png", "out.bmp", "out.ppm"}) {
    ASSERT_TRUE(window.saveCanvas(QString::fromStdString(dir / name)));
    Surface saved;
    const Status status = LoadPictureFile(dir / name, saved);
    ASSERT_TRUE(status.ok()) << status.english();
    EXPECT_EQ(saved, window.program().CanvasSurface) << name;
  }
  const QString missing = QString::fromStdString(dir / "no such folder/out.png");
  bool saved = true;
  const QString text = MessageOf([&] { saved = window.saveCanvas(missing); });
  EXPECT_FALSE(saved);
  EXPECT_TRUE(text.startsWith("cannot save \"" + missing + "\": ")) << text.toStdString();
  EXPECT_FALSE(fs::exists(dir / "no such folder"));
}

TEST(Copy, PutsTheCanvasOnTheClipboard) {
  MainWindow window;
  PressButton(window, kSupercellSelect3Command);
  window.copyCanvas();
  const QImage copied = QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
  EXPECT_TRUE(ShowsSurface(copied, window.program().CanvasSurface));
}

// The whole route: a session in the window, the line on the clipboard, the
// line run by a shell with --save added, the saved file against the canvas.
TEST(CopyAsCommand, ReplayedByTheToolGivesTheCanvas) {
  TempDir dir;
  ASSERT_TRUE(SavePictureFile(Picture(150, 110), dir / "my photo's.png").ok());
  MainWindow window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  const auto type = [&](int box, const QString& text) {
    auto* edit = Control<QLineEdit>(window, box);
    edit->selectAll();
    QTest::keyClicks(edit, text);
  };
  type(kRedLevelBox, "3");
  type(kMatrixSizeBox, "8");
  PressButton(window, kOrderedDitherCommand);
  QTest::keyClick(Control<QComboBox>(window, kPresetList), Qt::Key_Down);
  QTest::mouseClick(Control<QWidget>(window, kEqualWeightRadio), Qt::LeftButton);
  PressButton(window, kMonochromeDitherCommand);
  ASSERT_TRUE(window.openPicture(QString::fromStdString(dir / "my photo's.png")));
  type(kBlueLevelBox, "5");
  PressButton(window, kWhiteNoiseCommand);
  QTest::mousePress(&window, Qt::RightButton, {}, QPoint(415, 200));
  PressButton(window, kSupercellSelect2Command);
  window.windowActions().linear_light->trigger();
  std::ofstream(dir / "ranks.txt") << "0 2\n3 1\n";
  ASSERT_TRUE(window.loadMatrix(QString::fromStdString(dir / "ranks.txt")));
  for (QAction* method : window.windowActions().methods)
    if (method->data().toInt() == kCustomMatrixCommand) method->trigger();
  ASSERT_EQ(window.program().CanvasCommand, kCustomMatrixCommand);

  window.copyReplayCommand();
  const QString line = QApplication::clipboard()->text();
  ASSERT_TRUE(line.startsWith("tramelle-cli ")) << line.toStdString();
  const QString saved = QString::fromStdString(dir / "replayed.ppm");
  QProcess shell;
  shell.start("/bin/sh",
              {"-c", QStringLiteral(TRAMELLE_CLI_PATH) + line.mid(12) + " --save '" + saved + "'"});
  ASSERT_TRUE(shell.waitForFinished(30000));
  ASSERT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
  Surface replayed;
  const Status status = LoadPictureFile(saved.toStdString(), replayed);
  ASSERT_TRUE(status.ok()) << status.english();
  EXPECT_EQ(replayed, window.program().CanvasSurface) << line.toStdString();
}

}  // namespace
}  // namespace tramelle
