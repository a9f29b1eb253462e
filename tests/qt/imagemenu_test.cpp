// The Image menu and the formats of Save As: Resize... and Adjust... against
// the built tramelle-cli with the same options, the preview and its Cancel,
// and GIF and WebP saved from the window.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include "../temp_dir.h"
#include "app/control_ids.h"
#include "app/program.h"
#include "app/qt/adjustdialog.h"
#include "app/qt/classicpanel.h"
#include "app/qt/resizedialog.h"
#include "app/qt/studiowindow.h"
#include "picture/picture_file.h"
#include "window_fixture.h"

namespace tramelle {
namespace {

using qt_test::PaintedCanvas;
using qt_test::PressButton;
using qt_test::ShowsSurface;
using qt_test::WhileModal;
using testing::TempDir;

// Red and green run across the whole picture and blue mixes both coordinates, which gives many
// distinct colours. The mask keeps blue within a byte: at 400 by 400, x ^ y can go up to 511. Red
// stays in range by itself, as 399 * 255 / 400 is 254.
Surface Photo(int width, int height) {
  Surface picture(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      picture.SetPixel(x, y, PackColour((x * 255) / width, (y * 255) / height, (x ^ y) & 255));
  }
  return picture;
}

// The canvas tramelle-cli saves after `args`.
Surface CliCanvas(const QStringList& args, const TempDir& dir) {
  const QString saved = QString::fromStdString(dir / "cli.png");
  QProcess cli;
  cli.start(QStringLiteral(TRAMELLE_CLI_PATH), args + QStringList{"--save", saved});
  // These checks are EXPECT and not ASSERT because ASSERT returns without a value, which a
  // function returning a Surface does not allow. After a failure the function still returns
  // whatever was loaded, so the caller's comparison also has its say.
  EXPECT_TRUE(cli.waitForFinished(30000));
  EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
  Surface canvas;
  const Status status = LoadPictureFile(saved.toStdString(), canvas);
  EXPECT_TRUE(status.ok()) << status.english();
  return canvas;
}

// A window showing the picture `path` dithered by `method`.
void OpenAndPress(StudioWindow& window, const std::string& path, int method) {
  // A failed ASSERT returns from this helper alone, not from the test that called it.
  ASSERT_TRUE(window.openPicture(QString::fromStdString(path)));
  window.panel().runCommand(method, kButtonClicked);
  // Confirms that the command ran and was recorded as the one behind the canvas. The dialogs
  // tested below render again with that method.
  ASSERT_EQ(window.panel().program().CanvasCommand, method);
}

// The classic window keeps its one picture size: its keys open neither dialog.
TEST(ImageMenu, InTheStudioOnly) {
  StudioWindow studio;
  StudioWindow classic(StudioWindow::Look::kClassic);
  // A shortcut works through a widget that the action has been added to, so membership in the
  // window's actions decides whether the key does anything there.
  for (QAction* action : {studio.windowActions().resize, studio.windowActions().adjust})
    EXPECT_TRUE(studio.actions().contains(action)) << action->text().toStdString();
  for (QAction* action : {classic.windowActions().resize, classic.windowActions().adjust})
    EXPECT_FALSE(classic.actions().contains(action)) << action->text().toStdString();
}

TEST(ResizeDialog, ResizesTheSourceAsTheCommandLineDoes) {
  TempDir dir;
  const std::string photo = dir / "photo.png";
  // The picture goes through a file so that the window and the command line read exactly the same
  // input.
  ASSERT_TRUE(SavePictureFile(Photo(400, 400), photo).ok());
  StudioWindow window;
  OpenAndPress(window, photo, kOrderedDitherCommand);
  const bool opened = WhileModal([&] { window.windowActions().resize->trigger(); },
                                 [&](QWidget& modal) {
                                   auto* dialog = qobject_cast<ResizeDialog*>(&modal);
                                   ASSERT_NE(dialog, nullptr);
                                   QTest::keyClicks(dialog->widthEdit(), "200");
                                   QTest::keyClicks(dialog->heightEdit(), "100");
                                   // The 400 by 400 source does not have the 2 to 1 shape of the
                                   // 200 by 100 target, so the choice of fit bears on the result.
                                   dialog->fitBox()->setCurrentText("cover");
                                   EXPECT_EQ(dialog->outcome(), "The picture: 200 x 100");
                                   dialog->accept();
                                 });
  ASSERT_TRUE(opened);
  // A reference to the live program, so the comparison after the second resize sees the new canvas
  // through the same name.
  const Program& program = window.panel().program();
  EXPECT_EQ(program.SourceSurface.width(), 200);
  EXPECT_EQ(program.SourceSurface.height(), 100);
  const Surface cli = CliCanvas({"--picture", QString::fromStdString(photo), "--resize", "200x100",
                                 "--fit", "cover", "--press", "ordered"},
                                dir);
  EXPECT_EQ(program.CanvasSurface, cli);
  // The canvas area of the panel can be larger than the picture, so the top left 200 by 100 pixels
  // are cut out before comparing.
  EXPECT_TRUE(ShowsSurface(PaintedCanvas(window.panel()).copy(0, 0, 200, 100), cli));

  // Again from the picture as read, not from the resized source; then the
  // canvas enlarged.
  ASSERT_TRUE(window.resizePicture(
      ResizeRequest{.width = 90, .fit = Fit::kContain, .background = kWhite}, 3));
  // The file is square while the source in the window is now 2 to 1, so a resize that began from
  // the earlier result would not match the command line, which starts from the file. The height is
  // left out on both sides, and the 3 passed above corresponds to --scale 3.
  EXPECT_EQ(program.CanvasSurface,
            CliCanvas({"--picture", QString::fromStdString(photo), "--resize", "90x", "--press",
                       "ordered", "--scale", "3"},
                      dir));
}

// What the dialog refuses keeps it open, says why, and changes nothing.
TEST(ResizeDialog, RefusesWhatTheCommandLineRefuses) {
  struct Case {
    const char* width;
    const char* height;
    const char* background;
    int scale;
    const char* reason;
  };
  // The first three rows fail on the text of a side: zero, not a number, one above the limit of
  // 16384. In the fifth each side is allowed but the product, 256 million pixels, is not. The last
  // row gives no size at all, so the enlargement alone goes over the limit.
  const Case cases[] = {
      {"0", "", "white", 1, "whole numbers from 1 to 16384"},
      {"12a", "5", "white", 1, "whole numbers from 1 to 16384"},
      {"16385", "", "white", 1, "whole numbers from 1 to 16384"},
      {"20", "", "no such colour", 1, "a colour name or #RRGGBB"},
      {"16000", "16000", "white", 1, "larger than the limit"},
      {"", "", "white", 64, "larger than the limit"},  // the built-in photograph 64 times
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.width) + "x" + c.height + " " + c.background);
    StudioWindow window;
    PressButton(window.panel(), kOrderedDitherCommand);
    const Surface canvas = window.panel().program().CanvasSurface;
    // Starts false, so the test also fails if the dialog never opens or is not of the expected
    // class.
    bool stayed = false;
    WhileModal([&] { window.windowActions().resize->trigger(); },
               [&](QWidget& modal) {
                 auto* dialog = qobject_cast<ResizeDialog*>(&modal);
                 ASSERT_NE(dialog, nullptr);
                 // The validator takes what it may; the rest is set as typed.
                 dialog->widthEdit()->setValidator(nullptr);
                 dialog->heightEdit()->setValidator(nullptr);
                 dialog->widthEdit()->setText(c.width);
                 dialog->heightEdit()->setText(c.height);
                 dialog->backgroundEdit()->setText(c.background);
                 dialog->scaleBox()->setValue(c.scale);
                 // The reason is already worded by outcome() before anything is accepted, so the
                 // user can read it while editing.
                 EXPECT_TRUE(dialog->outcome().contains(c.reason))
                     << dialog->outcome().toStdString();
                 dialog->accept();
                 // Must be read straight after accept(), inside the callback; once the modal run
                 // has returned, visibility would no longer tell whether the dialog had refused.
                 stayed = dialog->isVisible();
               });
    EXPECT_TRUE(stayed);
    EXPECT_EQ(window.panel().program().CanvasSurface, canvas);
  }
}

// The sliders' values while the dialog is open, read after the preview had
// its turn.
struct AdjustRun {
  // What was seen while the dialog was still open: the picture painted in the panel, the program's
  // own canvas at the same moment, and the number of previews sent. The first two are kept apart
  // because a preview changes the painting and not the program.
  QImage previewed;
  Surface canvas_meanwhile;
  int previews = 0;
};

// Opens the dialog, sets brightness 30, gamma 30 and strength 60, waits for the preview, and then
// accepts or rejects according to keep. The record is filled in through the callback, so it stays
// at its defaults if the dialog does not appear.
AdjustRun RunAdjustDialog(StudioWindow& window, bool keep) {
  AdjustRun run;
  WhileModal([&] { window.windowActions().adjust->trigger(); },
             [&](QWidget& modal) {
               auto* dialog = qobject_cast<AdjustDialog*>(&modal);
               ASSERT_NE(dialog, nullptr);
               // Connected before the first slider moves, so that it would also count a preview
               // sent too early.
               QSignalSpy spy(dialog, &AdjustDialog::adjusted);
               // A drag sends many values at once; one preview renders the last.
               for (int v = 1; v <= 30; ++v) dialog->slider(AdjustDialog::kBrightness)->setValue(v);
               dialog->slider(AdjustDialog::kGamma)->setValue(30);  // 10 ^ 0.3, 2.00
               dialog->slider(AdjustDialog::kStrength)->setValue(60);
               EXPECT_EQ(dialog->valueText(AdjustDialog::kGamma), "2.00");
               // Three intervals leave time for the delayed preview to fire and be painted, and
               // also for a surplus second one to show up in the count.
               QTest::qWait(3 * AdjustDialog::kPreviewInterval);
               // The code above makes 32 setValue calls, 30 for brightness and one each for gamma
               // and strength. The caller expects them to end in a single preview.
               run.previews = static_cast<int>(spy.count());
               // The painting and the canvas have to be taken before accept or reject, since
               // either one ends the preview.
               run.previewed = PaintedCanvas(window.panel());
               run.canvas_meanwhile = window.panel().program().CanvasSurface;
               if (keep) {
                 dialog->accept();
               } else {
                 dialog->reject();
               }
             });
  return run;
}

TEST(AdjustDialog, PreviewsOnTheCanvasAndCancelRestores) {
  TempDir dir;
  const std::string photo = dir / "photo.png";
  ASSERT_TRUE(SavePictureFile(Photo(120, 80), photo).ok());
  const QStringList adjusted = {"--picture",    QString::fromStdString(photo),
                                "--brightness", "0.3",
                                "--gamma",      "2",
                                "--strength",   "0.6",
                                "--press",      "floyd-steinberg"};
  StudioWindow window;
  OpenAndPress(window, photo, kFloydSteinbergCommand);
  const Program& program = window.panel().program();
  // The canvas, the source and the replay command are copied here, before the dialog opens, to be
  // compared with the state after Cancel.
  const Surface canvas = program.CanvasSurface;
  const Surface source = program.SourceSurface;
  const std::string command = window.replayCommand().toStdString();

  // The cancelled run comes first, because its checks need the untouched starting state. The
  // accepted run then starts from that same state if Cancel restored everything.
  const AdjustRun cancelled = RunAdjustDialog(window, false);
  EXPECT_EQ(cancelled.previews, 1);
  // The options are the slider positions as values: brightness 30 is 0.3, strength 60 is 0.6 and
  // the gamma slider's 30 is 2. One rendering serves both as the expected preview and as the
  // expected canvas after accepting.
  const Surface want = CliCanvas(adjusted, dir);
  EXPECT_TRUE(ShowsSurface(cancelled.previewed.copy(0, 0, 120, 80), want));
  EXPECT_EQ(cancelled.canvas_meanwhile, canvas);  // the preview is not the program's
  EXPECT_EQ(program.CanvasSurface, canvas);
  EXPECT_EQ(program.SourceSurface, source);
  EXPECT_EQ(program.PictureTone, Tone{});
  EXPECT_EQ(program.Strength, 1.0);
  // The replay command must not mention the settings that were tried and dropped.
  EXPECT_EQ(window.replayCommand().toStdString(), command);
  EXPECT_TRUE(ShowsSurface(PaintedCanvas(window.panel()).copy(0, 0, 120, 80), canvas));

  const AdjustRun kept = RunAdjustDialog(window, true);
  EXPECT_EQ(program.CanvasSurface, want);
  // The gamma is compared with exactly 2, although 10 ^ 0.3 is about 1.995. The kept value is
  // therefore the rounded one that the dialog displays, which is also what lets the command line
  // reproduce the canvas from "--gamma 2".
  EXPECT_EQ(program.PictureTone, (Tone{.brightness = 0.3, .gamma = 2}));
  EXPECT_TRUE(ShowsSurface(PaintedCanvas(window.panel()).copy(0, 0, 120, 80), want));
  // The kept tone holds for the next picture, as on the command line.
  ASSERT_TRUE(window.openPicture(QString::fromStdString(photo)));
  // Pressing source puts the toned picture itself on the command line's canvas, so it can be
  // compared with the window's source. The strength is left out because no dithering takes place.
  EXPECT_EQ(program.SourceSurface,
            CliCanvas({"--picture", QString::fromStdString(photo), "--brightness", "0.3", "--gamma",
                       "2", "--press", "source"},
                      dir));
}

TEST(SaveAs, OffersGifAndWebpAndReadsBackEqual) {
  TempDir dir;
  StudioWindow window;
  PressButton(window.panel(), kOrderedDitherCommand);  // the level grid's few colours
  // A reference is enough here, because saving does not render and the canvas stays the same for
  // both formats.
  const Surface& canvas = window.panel().program().CanvasSurface;
  for (const char* filter : {"GIF (*.gif)", "WebP, lossless (*.webp)"}) {
    SCOPED_TRACE(filter);
    // The first three characters of the filter keep the names apart, "saved GIF" and "saved Web".
    // The name has no suffix, so the save has to add the one that belongs to the chosen filter.
    const QString base = QString::fromStdString(dir / ("saved " + std::string(filter, 3)));
    const bool opened = WhileModal([&] { window.windowActions().save_as->trigger(); },
                                   [&](QWidget& modal) {
                                     auto* files = qobject_cast<QFileDialog*>(&modal);
                                     ASSERT_NE(files, nullptr);
                                     EXPECT_TRUE(files->nameFilters().contains(filter));
                                     files->selectNameFilter(filter);
                                     files->selectFile(base);
                                     // accept() is protected in QFileDialog but public in QDialog.
                                     // The call through the base class is therefore allowed, and
                                     // being virtual it still runs the file dialog's own version.
                                     static_cast<QDialog*>(files)->accept();
                                   });
    ASSERT_TRUE(opened);
    // Takes the suffix out of the filter: for "GIF (*.gif)" the part after "(*" is ".gif)", and
    // dropping the last character leaves ".gif".
    const QString suffix = QString(filter).section("(*", 1).chopped(1);
    Surface saved;
    const Status status = LoadPictureFile((base + suffix).toStdString(), saved);
    ASSERT_TRUE(status.ok()) << status.english();
    // Equality holds because neither format loses anything here: WebP is written lossless, and the
    // ordered dither leaves few enough colours for a GIF's table of 256.
    EXPECT_EQ(saved, canvas);
  }
}

// The window's save of a canvas holds the bytes tramelle-cli writes for the
// same canvas, the colour table in the level grid's order included.
TEST(SaveAs, WritesTheBytesOfTheCommandLine) {
  TempDir dir;
  const std::string photo = dir / "photo.png";
  ASSERT_TRUE(SavePictureFile(Photo(48, 32), photo).ok());
  StudioWindow window;
  OpenAndPress(window, photo, kOrderedDitherCommand);
  for (const char* name : {"canvas.png", "canvas.gif"}) {
    SCOPED_TRACE(name);
    // The two files get different prefixes, so the command line cannot overwrite the window's file
    // before they are compared.
    const std::string ours = dir / (std::string("window-") + name);
    const std::string theirs = dir / (std::string("cli-") + name);
    ASSERT_TRUE(window.saveCanvas(QString::fromStdString(ours)));
    QProcess cli;
    // Here --press is given the command's number, whereas the other tests pass a method's name.
    cli.start(QStringLiteral(TRAMELLE_CLI_PATH),
              {"--picture", QString::fromStdString(photo), "--press",
               QString::number(kOrderedDitherCommand), "--save", QString::fromStdString(theirs)});
    ASSERT_TRUE(cli.waitForFinished(30000));
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    EXPECT_EQ(testing::ReadBytes(ours), testing::ReadBytes(theirs));
  }
}

TEST(SaveAs, AGifOfTooManyColoursIsRefusedWithTheLibrarysText) {
  TempDir dir;
  StudioWindow window;  // the built-in photograph on the canvas has thousands of colours
  PressButton(window.panel(), kShowSourceCommand);
  const std::string path = dir / "photo.gif";
  // The library is asked directly first, with the same canvas and path, so that its own refusal
  // text can be compared with what the window shows.
  const Status refused = SavePictureFile(window.panel().program().CanvasSurface, path);
  ASSERT_FALSE(refused.ok());
  QString text;
  // Starts true, so the check below passes only if saveCanvas really returned false.
  bool saved = true;
  WhileModal([&] { saved = window.saveCanvas(QString::fromStdString(path)); },
             [&](QWidget& modal) {
               if (auto* box = qobject_cast<QMessageBox*>(&modal)) text = box->text();
             });
  EXPECT_FALSE(saved);
  EXPECT_EQ(text.toStdString(), refused.english());
  EXPECT_NE(text.indexOf("256 colours"), -1) << text.toStdString();
  // Neither attempt may leave anything in the directory, not even an empty or partly written file.
  EXPECT_TRUE(dir.Names().empty());
}

}  // namespace
}  // namespace tramelle
