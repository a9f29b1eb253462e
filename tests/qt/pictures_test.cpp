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
#include <QStatusBar>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <fstream>

#include "../temp_dir.h"
#include "app/control_ids.h"
#include "app/program.h"
#include "app/qt/canvasview.h"
#include "app/qt/classicpanel.h"
#include "app/qt/studiowindow.h"
#include "app/qt/surfaceimage.h"
#include "picture/animation_file.h"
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

// Drives a whole StudioWindow through its picture routes and compares surfaces pixel by pixel.
// Pictures come in by opening, dropping or pasting and become the program's source; results leave
// by saving, copying or the replay command line. Generated pictures are written to a temporary
// folder first, in formats that lose nothing, so exact equality can be asked for. Refusals are
// read from the message box they open, and the state before and after is compared. The longest
// test runs the copied command in a shell and expects the same canvas.
Surface Picture(int width, int height) {
  Surface picture(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) picture.SetPixel(x, y, PackColour(5 * x, 3 * y, (x * y) % 256));
  return picture;
}

// The text of the message box `action` opens; empty if none opened.
QString MessageOf(const std::function<void()>& action) {
  QString text;
  // The box is modal and would block the action, so its text is read while it is open. A modal
  // window that is no message box leaves the text empty.
  WhileModal(action, [&](QWidget& modal) {
    if (auto* box = qobject_cast<QMessageBox*>(&modal)) {
      text = box->text();
      // The messages quote file names, and as rich text a name with markup in it would not be
      // shown as it is written.
      EXPECT_EQ(box->textFormat(), Qt::PlainText);
    }
  });
  return text;
}

TEST(Open, MakesThePictureTheSourceAndShowsIt) {
  TempDir dir;
  const Surface picture = Picture(120, 90);
  ASSERT_TRUE(SavePictureFile(picture, dir / "mine.png").ok());
  StudioWindow window;
  ASSERT_TRUE(window.openPicture(QString::fromStdString(dir / "mine.png")));
  EXPECT_EQ(window.panel().program().SourceSurface, picture);
  EXPECT_EQ(window.panel().program().CanvasSurface, picture);
  // The picture is smaller than the painted canvas, so just its own 120 by 90 corner is compared.
  EXPECT_TRUE(ShowsSurface(PaintedCanvas(window.panel()).copy(0, 0, 120, 90), picture));
  EXPECT_EQ(window.pictureFile(), QString::fromStdString(dir / "mine.png"));
}

TEST(Open, AnAnimationOpensAtItsFirstFrameAndSaysSo) {
  TempDir dir;
  // Twelve colours, 4 * 3, and the pixel changed below adds a thirteenth; a GIF frame can hold
  // 256, so no colour has to be approximated.
  Surface frame(40, 30);  // few enough colours for a GIF
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) frame.SetPixel(x, y, PackColour(60 * (x % 4), 80 * (y % 3), 9));
  Animation animation{.frames = {{frame, 100}, {frame, 100}}, .loop_count = 0};
  // One differing pixel is enough to tell the frames apart, so opening the second one would fail
  // the comparison below.
  animation.frames[1].picture.SetPixel(3, 4, PackColour(1, 2, 3));
  StudioWindow window;
  ASSERT_TRUE(SavePictureFile(frame, dir / "still.gif").ok());
  ASSERT_TRUE(window.openPicture(QString::fromStdString(dir / "still.gif")));
  // The still GIF comes first to show that the message depends on the number of frames and not on
  // the file format.
  EXPECT_FALSE(window.statusBar()->currentMessage().contains("animation"));
  for (const char* name : {"moving.gif", "moving.webp"}) {
    ASSERT_TRUE(SaveAnimationFile(animation, dir / name).ok());
    ASSERT_TRUE(window.openPicture(QString::fromStdString(dir / name)));
    EXPECT_EQ(window.panel().program().SourceSurface, animation.frames[0].picture) << name;
    EXPECT_EQ(window.statusBar()->currentMessage(),
              QStringLiteral("Opened the first of the animation's 2 frames"))
        << name;
  }
}

TEST(Open, RefusedFileNamesItsReasonAndChangesNothing) {
  TempDir dir;
  std::ofstream(dir / "broken.png") << "not a picture at all";
  StudioWindow window;
  // A rendered canvas differs from the source and has a command of its own, so a refusal that
  // reset any of the three would show.
  PressButton(window.panel(), kCombiScreenCommand);
  const Surface canvas = window.panel().program().CanvasSurface;
  const Surface source = window.panel().program().SourceSurface;
  const QString path = QString::fromStdString(dir / "broken.png");
  // Starts as the opposite of what is expected, so the false must come from openPicture.
  bool opened = true;
  const QString text = MessageOf([&] { opened = window.openPicture(path); });
  EXPECT_FALSE(opened);
  EXPECT_TRUE(text.startsWith("cannot read picture \"" + path + "\": ")) << text.toStdString();
  // The fixed text around the path is 24 characters long, 21 before it and 3 after, so this asks
  // for a reason of at least two characters.
  EXPECT_GT(text.size(), path.size() + 25);
  EXPECT_EQ(window.panel().program().CanvasSurface, canvas);
  EXPECT_EQ(window.panel().program().SourceSurface, source);
  EXPECT_EQ(window.panel().program().CanvasCommand, kCombiScreenCommand);
}

TEST(Drop, AFileDroppedOnTheWindowOpens) {
  TempDir dir;
  const Surface picture = Picture(64, 48);
  ASSERT_TRUE(SavePictureFile(picture, dir / "dropped.bmp").ok());
  StudioWindow window;
  // The events below hold a pointer to this data, which therefore has to outlive them.
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(dir / "dropped.bmp"))});
  // No real drag is running, so both events are sent by hand in the order a drag gives them: a
  // window must accept the enter before it is offered the drop.
  QDragEnterEvent enter(QPoint(200, 200), Qt::CopyAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(&window, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(200, 200), Qt::CopyAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(&window, &drop);
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_EQ(window.pictureFile().toStdString(), dir / "dropped.bmp");
  EXPECT_EQ(window.panel().program().SourceSurface, picture);
}

TEST(Paste, AnImageFromTheClipboardBecomesThePicture) {
  // Pasting writes a file, which this keeps out of the user's own cache.
  const qt_test::ScopedCacheHome cache;
  const Surface picture = Picture(33, 21);
  // This is a decoded image; the test after next helper pastes encoded bytes instead.
  QApplication::clipboard()->setImage(ToImage(picture));
  StudioWindow window;
  window.pasteFromClipboard();
  EXPECT_EQ(window.panel().program().SourceSurface, picture);
  // The pasted picture is kept where the command line can read it again.
  Surface kept;
  const Status status = LoadPictureFile(window.pictureFile().toStdString(), kept);
  ASSERT_TRUE(status.ok()) << status.english();
  EXPECT_EQ(kept, picture);

  // Text replaces the image on the clipboard, so the second paste finds nothing to take and the
  // picture pasted before must remain the source.
  QApplication::clipboard()->setText("no picture");
  const QString text = MessageOf([&] { window.pasteFromClipboard(); });
  EXPECT_EQ(text, "the clipboard holds no picture");
  EXPECT_EQ(window.panel().program().SourceSurface, picture);
}

// Reads in binary so that the bytes are unchanged; a file that cannot be opened gives an empty
// string.
std::string FileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// Picture bytes on the clipboard as another program puts them there (a
// 6000 x 6000 PNG is more than the toolkit's own reader takes): paste takes
// what Open takes of the same bytes in a file, and refuses what it refuses
// for the same reason.
TEST(Paste, TakesWhatOpenTakesWithTheSameReasons) {
  const qt_test::ScopedCacheHome cache;
  TempDir dir;
  ASSERT_TRUE(SavePictureFile(Picture(6000, 6000), dir / "large.png").ok());
  ASSERT_TRUE(SavePictureFile(Picture(40, 30), dir / "small.bmp").ok());
  // One pixel over the largest edge is enough to be refused, and a height of 2 keeps the file
  // small.
  ASSERT_TRUE(SavePictureFile(Picture(kMaxPictureEdge + 1, 2), dir / "too wide.png").ok());
  ASSERT_TRUE(SavePictureFile(Picture(300, 200), dir / "whole.png").ok());
  const std::string whole = FileBytes(dir / "whole.png");
  // The first half still begins like a PNG, so this fails later in reading than the plain text
  // below does.
  std::ofstream(dir / "cut.png", std::ios::binary) << whole.substr(0, whole.size() / 2);
  std::ofstream(dir / "text.png", std::ios::binary) << "no picture at all";

  struct Case {
    const char* file;
    const char* type;
    bool opens;
  };
  for (const Case& c :
       {Case{"large.png", "image/png", true}, Case{"small.bmp", "image/bmp", true},
        Case{"too wide.png", "image/png", false}, Case{"cut.png", "image/png", false},
        Case{"text.png", "image/png", false}}) {
    SCOPED_TRACE(c.file);
    const QString path = QString::fromStdString(dir / c.file);
    StudioWindow opened;
    bool open_result = false;
    const QString open_text = MessageOf([&] { open_result = opened.openPicture(path); });
    // Open is checked against the table first; otherwise paste could agree with an Open that is
    // itself wrong.
    ASSERT_EQ(open_result, c.opens) << open_text.toStdString();

    const std::string bytes = FileBytes(dir / c.file);
    // The clipboard takes ownership of the data in setMimeData, so it is allocated here and not
    // deleted.
    auto* data = new QMimeData;
    data->setData(c.type, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    QApplication::clipboard()->setMimeData(data);
    StudioWindow pasted;
    const QString paste_text = MessageOf([&] { pasted.pasteFromClipboard(); });
    if (c.opens) {
      EXPECT_EQ(paste_text, "");
      EXPECT_EQ(pasted.panel().program().SourceSurface, opened.panel().program().SourceSurface);
      continue;
    }
    // Open's message quotes the path and paste's does not, so just the part after the closing
    // quote, colon and space, three characters, is compared.
    const QString reason = open_text.mid(open_text.indexOf("\": ") + 3);
    EXPECT_EQ(paste_text, "cannot read the pasted picture: " + reason);
    // This window has opened nothing before, so a refused paste must leave it without a file name.
    EXPECT_EQ(pasted.pictureFile(), "");
  }
}

TEST(Save, WritesTheCanvasAndNamesAFailure) {
  TempDir dir;
  StudioWindow window;
  // The canvas now differs from the source, so saving the source by mistake would be noticed.
  PressButton(window.panel(), kDiagonalTile5Command);
  for (const char* name : {"out.png", "out.bmp", "out.ppm"}) {
    ASSERT_TRUE(window.saveCanvas(QString::fromStdString(dir / name)));
    Surface saved;
    const Status status = LoadPictureFile(dir / name, saved);
    ASSERT_TRUE(status.ok()) << status.english();
    EXPECT_EQ(saved, window.panel().program().CanvasSurface) << name;
  }
  const QString missing = QString::fromStdString(dir / "no such folder/out.png");
  bool saved = true;
  const QString text = MessageOf([&] { saved = window.saveCanvas(missing); });
  EXPECT_FALSE(saved);
  EXPECT_TRUE(text.startsWith("cannot save \"" + missing + "\": ")) << text.toStdString();
  // A failed save must not create the missing folder either.
  EXPECT_FALSE(fs::exists(dir / "no such folder"));
}

TEST(Copy, PutsTheCanvasOnTheClipboard) {
  StudioWindow window;
  PressButton(window.panel(), kSupercellSelect3Command);
  window.copyCanvas();
  // The clipboard may hand the image back in another pixel format, so it is brought to a known one
  // before comparing.
  const QImage copied = QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
  EXPECT_TRUE(ShowsSurface(copied, window.panel().program().CanvasSurface));
}

// The whole route: a session in the window, the line on the clipboard, the
// line run by a shell with --save added, the saved file against the canvas.
TEST(CopyAsCommand, ReplayedByTheToolGivesTheCanvas) {
  TempDir dir;
  // The space and the apostrophe in the name make the copied line depend on correct shell quoting.
  ASSERT_TRUE(SavePictureFile(Picture(150, 110), dir / "my photo's.png").ok());
  StudioWindow window;
  window.show();
  // Typed keys need focus, which a window has only once it is active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  // Selecting everything first makes the typed text replace the box's content; without it the
  // digits would be added to the old value.
  const auto type = [&](int box, const QString& text) {
    auto* edit = Control<QLineEdit>(window.panel(), box);
    edit->selectAll();
    QTest::keyClicks(edit, text);
  };
  type(kRedLevelBox, "3");
  type(kMatrixSizeBox, "8");
  PressButton(window.panel(), kOrderedDitherCommand);
  QTest::keyClick(Control<QComboBox>(window.panel(), kPresetList), Qt::Key_Down);
  QTest::mouseClick(Control<QWidget>(window.panel(), kEqualWeightRadio), Qt::LeftButton);
  PressButton(window.panel(), kMonochromeDitherCommand);
  // The picture changes in the middle of the session, so the replay must use this one for what
  // follows.
  ASSERT_TRUE(window.openPicture(QString::fromStdString(dir / "my photo's.png")));
  type(kBlueLevelBox, "5");
  PressButton(window.panel(), kWhiteNoiseCommand);
  QTest::mousePress(&window.panel(), Qt::RightButton, {}, QPoint(415, 200));
  PressButton(window.panel(), kSupercellSelect2Command);
  window.windowActions().linear_light->trigger();
  // A 2 by 2 matrix with the ranks 0 to 3, each used once.
  std::ofstream(dir / "ranks.txt") << "0 2\n3 1\n";
  ASSERT_TRUE(window.loadMatrix(QString::fromStdString(dir / "ranks.txt")));
  // Each menu action carries its command id as data, which is how the method is found.
  for (QAction* method : window.windowActions().methods)
    if (method->data().toInt() == kCustomMatrixCommand) method->trigger();
  // Makes sure the canvas compared at the end really comes from the loaded matrix and not from an
  // earlier press.
  ASSERT_EQ(window.panel().program().CanvasCommand, kCustomMatrixCommand);

  window.copyReplayCommand();
  const QString line = QApplication::clipboard()->text();
  ASSERT_TRUE(line.startsWith("tramelle-cli ")) << line.toStdString();
  const QString saved = QString::fromStdString(dir / "replayed.ppm");
  QProcess shell;
  // A real shell has to undo the line's quoting. The path of the built tool goes in front of the
  // arguments, so no installed tool is needed, and the save path gets quotes of its own.
  shell.start("/bin/sh", {"-c", QStringLiteral(TRAMELLE_CLI_PATH) + qt_test::ReplayArguments(line) +
                                    " --save '" + saved + "'"});
  ASSERT_TRUE(shell.waitForFinished(30000));
  // The tool's own error output is printed on failure, which tells a rejected argument from a
  // wrong picture.
  ASSERT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
  Surface replayed;
  const Status status = LoadPictureFile(saved.toStdString(), replayed);
  ASSERT_TRUE(status.ok()) << status.english();
  EXPECT_EQ(replayed, window.panel().program().CanvasSurface) << line.toStdString();
}

}  // namespace
}  // namespace tramelle

namespace tramelle {
namespace {

// A picture larger than the view opens fitted whatever the zoom was; one
// that fits keeps the zoom.
TEST(Open, APictureLargerThanTheViewOpensFitted) {
  TempDir dir;
  // The surfaces are left unpainted because this test looks at sizes alone.
  const auto write = [&](const char* name, int width, int height) {
    const std::string path = (dir.path() / name).string();
    EXPECT_TRUE(SavePictureFile(Surface(width, height), path).ok());
    return QString::fromStdString(path);
  };
  StudioWindow window;
  CanvasView& view = window.panel().view();
  // Zoom 4 differs from the zoom of 1 expected after fitting, so both keeping it and dropping it
  // can be seen.
  view.zoomTo(4);
  // At zoom 4 this picture covers 240 by 160.
  ASSERT_TRUE(window.openPicture(write("small.png", 60, 40)));
  EXPECT_EQ(view.zoom(), 4);
  EXPECT_FALSE(view.fitting());
  ASSERT_TRUE(window.openPicture(write("large.png", 900, 700)));
  EXPECT_TRUE(view.fitting());
  // Fitting a large picture sets the zoom back to 1 and expresses the reduction through shrink,
  // which is why both are checked.
  EXPECT_EQ(view.zoom(), 1);
  EXPECT_GT(view.shrink(), 1);
}

}  // namespace
}  // namespace tramelle
