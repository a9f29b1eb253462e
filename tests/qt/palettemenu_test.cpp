// The studio's Palette menu and the status bar's swatches: what each entry
// renders, refusals that change nothing, the mix, the saved palette PNG and
// the copied command line.
#include "app/qt/palettemenu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QProcess>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "../png_palette_chunk.h"
#include "../temp_dir.h"
#include "app/control_ids.h"
#include "app/dispatch.h"
#include "app/palette_program.h"
#include "app/palette_spec.h"
#include "app/panel_state.h"
#include "app/program.h"
#include "app/qt/classicpanel.h"
#include "app/qt/palettestrip.h"
#include "app/qt/studiowindow.h"
#include "matrix/palette_choice.h"
#include "matrix/palette_sources.h"
#include "picture/picture_file.h"
#include "window_fixture.h"

namespace tramelle {
namespace {

using qt_test::PaintedCanvas;
using qt_test::PressButton;
using qt_test::ShowsSurface;
using qt_test::WhileModal;
using testing::PaletteChunkOf;
using testing::TempDir;

Palette BuiltIn(std::string_view name) { return BuiltInPalette(name).value(); }

std::set<ColourWord> WrittenOf(const Palette& palette) {
  std::set<ColourWord> colours;
  for (const PaletteEntry& entry : palette.entries()) colours.insert(entry.written);
  return colours;
}

// The colours of the canvas that are no colour of `palette`.
std::set<ColourWord> ColoursOutside(const Surface& canvas, const Palette& palette) {
  const std::set<ColourWord> allowed = WrittenOf(palette);
  std::set<ColourWord> outside;
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x)
      if (!allowed.contains(canvas.Pixel(x, y))) outside.insert(canvas.Pixel(x, y));
  return outside;
}

// What the core renders for the built-in photograph with `palette` and `mix`
// at the panel's start-up settings.
Surface CoreCanvas(int command, const std::optional<Palette>& palette, PaletteMix mix) {
  PanelState panel;
  Program program(panel);
  SetPalette(program, palette);
  SetMix(program, mix);
  EXPECT_TRUE(OnCommand(program, command, kButtonClicked).ok());
  return program.CanvasSurface;
}

// The text of the message box `action` opens; empty if none opened.
QString MessageOf(const std::function<void()>& action) {
  QString text;
  WhileModal(action, [&](QWidget& modal) {
    if (auto* box = qobject_cast<QMessageBox*>(&modal)) text = box->text();
  });
  return text;
}

// The method `id` run from the Methods menu.
void RunMethod(StudioWindow& studio, int id) {
  for (QAction* action : studio.windowActions().methods) {
    if (action->data().toInt() == id) action->trigger();
  }
}

struct Shown {
  StudioWindow studio;
  Shown() {
    studio.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&studio));
  }
  PaletteMenu& menu() { return *studio.paletteMenu(); }
  PaletteStrip& strip() { return *studio.paletteStrip(); }
  Program& program() { return studio.panel().program(); }
};

// Each method renders again in the palette chosen, on the canvas and as the
// core renders it, with the swatches of that palette; Levels renders the
// level boxes again and hides them.
TEST(PaletteMenu, EntryRendersTheCanvasAgainInItsPalette) {
  const struct {
    int command;
    const char* palette;
  } cases[] = {
      {kOrderedDitherCommand, "gameboy"},
      {kFloydSteinbergCommand, "gameboy"},
      {kBlueNoise16Command, "eink-bwr"},
      {kWhiteNoiseCommand, "pico8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.palette + std::string(" after ") + std::to_string(c.command));
    Shown window;
    RunMethod(window.studio, c.command);
    const Surface levels = window.program().CanvasSurface;
    QAction* entry = window.menu().paletteEntry(QString::fromLatin1(c.palette));
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    const Palette palette = BuiltIn(c.palette);
    const Surface& canvas = window.program().CanvasSurface;
    EXPECT_EQ(ColoursOutside(canvas, palette), std::set<ColourWord>());
    EXPECT_EQ(canvas, CoreCanvas(c.command, palette, PaletteMix::kKnoll));
    EXPECT_EQ(window.program().CanvasCommand, c.command);
    EXPECT_TRUE(ShowsSurface(PaintedCanvas(window.studio.panel()), canvas));
    EXPECT_EQ(window.menu().checkedEntry(), entry);
    // The swatches: entry k's colour in the k-th square, its index and colour in the tooltip.
    PaletteStrip& strip = window.strip();
    EXPECT_TRUE(strip.isVisible());
    ASSERT_EQ(strip.entryCount(), palette.size());
    const QImage painted = strip.grab().toImage();
    for (int k = 0; k < palette.size(); ++k) {
      const QPoint middle = strip.squareOf(k).center();
      EXPECT_EQ(strip.entryAt(middle), k);
      const ColourWord written = palette.written(k);
      EXPECT_EQ(painted.pixelColor(middle * painted.devicePixelRatio()),
                QColor(RedOf(written), GreenOf(written), BlueOf(written)))
          << k;
      EXPECT_EQ(
          strip.toolTipAt(middle),
          QStringLiteral("Entry %1: %2").arg(k).arg(QString::fromStdString(HexText(written))));
    }
    window.menu().paletteEntry(QStringLiteral("levels"))->trigger();
    EXPECT_EQ(window.program().CanvasSurface, levels);
    EXPECT_FALSE(window.program().ChosenPalette.has_value());
    EXPECT_FALSE(strip.isVisible());
  }
}

// A palette chosen before any method only waits for the next press.
TEST(PaletteMenu, ChoiceBeforeAnyMethodLeavesTheSourceShown) {
  Shown window;
  const Surface before = window.program().CanvasSurface;
  ASSERT_TRUE(window.menu().choosePalette(QStringLiteral("cga")));
  EXPECT_EQ(window.program().CanvasSurface, before);
  PressButton(window.studio.panel(), kOrderedDitherCommand);
  EXPECT_EQ(window.program().CanvasSurface,
            CoreCanvas(kOrderedDitherCommand, BuiltIn("cga"), PaletteMix::kKnoll));
}

// A file the core refuses: its message in a box, and the palette, the
// canvas, the record, the checked entry and the swatches as they were.
TEST(PaletteMenu, RefusedFileShowsTheCoreMessageAndChangesNothing) {
  TempDir dir;
  std::ofstream(dir / "broken.gpl") << "GIMP Palette\nName: broken\n0 0 0 black\n12 300 7 red\n";
  std::ofstream(dir / "empty.hex") << "\n";
  std::ofstream(dir / "not a picture.png") << "plain text\n";
  const std::string refused[] = {dir / "broken.gpl", dir / "empty.hex", dir / "not a picture.png",
                                 dir / "missing.act"};
  Shown window;
  ASSERT_TRUE(window.menu().choosePalette(QStringLiteral("pico8")));
  PressButton(window.studio.panel(), kOrderedDitherCommand);
  const Surface canvas = window.program().CanvasSurface;
  const std::size_t recorded = window.program().Actions.actions().size();
  QAction* pico8 = window.menu().paletteEntry(QStringLiteral("pico8"));
  for (const std::string& path : refused) {
    SCOPED_TRACE(path);
    const StatusOr<Palette> core = ReadPaletteFile(path);
    ASSERT_FALSE(core.ok());
    bool made = true;
    const QString message =
        MessageOf([&] { made = window.menu().chooseFile(QString::fromStdString(path)); });
    EXPECT_FALSE(made);
    EXPECT_EQ(message, QString::fromStdString(core.status().english()));
    EXPECT_TRUE(message.contains(QString::fromStdString(std::filesystem::path(path).filename())))
        << message.toStdString();
    EXPECT_EQ(window.program().ChosenPalette, BuiltIn("pico8"));
    EXPECT_EQ(window.program().CanvasSurface, canvas);
    EXPECT_EQ(window.program().Actions.actions().size(), recorded);
    EXPECT_EQ(window.menu().checkedEntry(), pico8);
    EXPECT_EQ(window.strip().entryCount(), 16);
  }
}

// From file... through its dialog: a .gpl with a shown colour and the
// entry checked; its tooltip names the file.
TEST(PaletteMenu, FileEntryLoadsThePaletteTheDialogPicks) {
  TempDir dir;
  const std::string path = dir / "three.gpl";
  std::ofstream(path) << "GIMP Palette\nName: three\n0 0 0 black\n255 255 255 white\n"
                         "204 0 0 176 48 48 red\n";
  Shown window;
  PressButton(window.studio.panel(), kOrderedDitherCommand);
  const bool opened = WhileModal([&] { window.menu().fileEntry()->trigger(); },
                                 [&](QWidget& modal) {
                                   auto* dialog = qobject_cast<QFileDialog*>(&modal);
                                   ASSERT_NE(dialog, nullptr);
                                   dialog->selectFile(QString::fromStdString(path));
                                   static_cast<QDialog*>(dialog)->accept();
                                 });
  ASSERT_TRUE(opened);
  const Palette want = ReadPaletteFile(path).value();
  ASSERT_EQ(window.program().ChosenPalette, want);
  EXPECT_NE(want.entries()[2].shown, want.entries()[2].written);
  EXPECT_EQ(window.menu().checkedEntry(), window.menu().fileEntry());
  EXPECT_EQ(window.program().CanvasSurface,
            CoreCanvas(kOrderedDitherCommand, want, PaletteMix::kKnoll));
  EXPECT_EQ(window.strip().toolTipAt(window.strip().squareOf(2).center()),
            "Entry 2: #cc0000, shown as #b03030");
  // Cancelled, the dialog leaves the file's palette checked.
  WhileModal([&] { window.menu().pictureEntry()->trigger(); },
             [](QWidget& modal) { qobject_cast<QDialog*>(&modal)->reject(); });
  EXPECT_EQ(window.menu().checkedEntry(), window.menu().fileEntry());
  EXPECT_EQ(window.program().ChosenPalette, want);
}

// From the picture...: the count asked for, between 2 and 256, and the
// core's choice for the source.
TEST(PaletteMenu, PictureEntryChoosesTheCountAskedFor) {
  Shown window;
  PressButton(window.studio.panel(), kClusterDot8Command);
  const bool opened = WhileModal([&] { window.menu().pictureEntry()->trigger(); },
                                 [](QWidget& modal) {
                                   auto* dialog = qobject_cast<QInputDialog*>(&modal);
                                   ASSERT_NE(dialog, nullptr);
                                   EXPECT_EQ(dialog->intMinimum(), 2);
                                   EXPECT_EQ(dialog->intMaximum(), 256);
                                   dialog->setIntValue(5);
                                   static_cast<QDialog*>(dialog)->accept();
                                 });
  ASSERT_TRUE(opened);
  const Palette want = ChoosePalette(window.program().SourceSurface, 5).value();
  EXPECT_EQ(window.program().ChosenPalette, want);
  EXPECT_EQ(window.menu().checkedEntry(), window.menu().pictureEntry());
  EXPECT_EQ(ColoursOutside(window.program().CanvasSurface, want), std::set<ColourWord>());
  EXPECT_EQ(window.strip().entryCount(), 5);
}

// The mix renders the canvas again as the core mixes, with a palette; the
// level boxes know no mix.
TEST(PaletteMenu, MixEntryRendersAgainWithThatMix) {
  Shown window;
  PressButton(window.studio.panel(), kOrderedDitherCommand);
  const Surface levels = window.program().CanvasSurface;
  window.menu().mixEntry(PaletteMix::kNearest)->trigger();
  EXPECT_EQ(window.program().CanvasSurface, levels);
  window.menu().mixEntry(PaletteMix::kKnoll)->trigger();
  window.menu().paletteEntry(QStringLiteral("pico8"))->trigger();
  const Surface knoll = window.program().CanvasSurface;
  for (const PaletteMix mix : {PaletteMix::kYliluoma, PaletteMix::kNearest, PaletteMix::kKnoll}) {
    SCOPED_TRACE(PaletteMixName(mix));
    QAction* entry = window.menu().mixEntry(mix);
    entry->trigger();
    EXPECT_TRUE(entry->isChecked());
    EXPECT_EQ(window.program().Mix, mix);
    EXPECT_EQ(window.program().CanvasSurface,
              CoreCanvas(kOrderedDitherCommand, BuiltIn("pico8"), mix));
    EXPECT_EQ(window.program().CanvasSurface == knoll, mix == PaletteMix::kKnoll);
  }
}

// A palette of 256 entries shows a run of them, the wheel scrolling it.
TEST(PaletteMenu, LongPaletteShowsARunOfSwatchesThatScrolls) {
  TempDir dir;
  const std::string path = dir / "grey.hex";
  {
    std::ofstream file(path);
    for (int k = 0; k < 256; ++k) {
      char line[8];
      std::snprintf(line, sizeof line, "%02x%02x%02x", k, k, k);
      file << line << "\n";
    }
  }
  Shown window;
  ASSERT_TRUE(window.menu().chooseFile(QString::fromStdString(path)));
  PaletteStrip& strip = window.strip();
  ASSERT_EQ(strip.entryCount(), 256);
  EXPECT_LE(strip.width(), 2 * strip.squareOf(PaletteStrip::kMostShown).left());
  EXPECT_EQ(strip.entryAt(strip.squareOf(PaletteStrip::kMostShown).center()), -1);
  EXPECT_EQ(strip.firstShown(), 0);
  const QPoint inside = strip.squareOf(0).center();
  for (int turn = 0; turn < 40; ++turn) {
    QWheelEvent down(inside, strip.mapToGlobal(inside), {}, QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&strip, &down);
  }
  const int last = 256 - PaletteStrip::kMostShown;
  EXPECT_EQ(strip.firstShown(), last);
  EXPECT_EQ(strip.toolTipAt(strip.squareOf(255).center()), "Entry 255: #ffffff");
  EXPECT_EQ(strip.toolTipAt(strip.squareOf(last).center()),
            QStringLiteral("Entry %1: #%2%2%2").arg(last).arg(last, 2, 16));
}

// Save As of a palette canvas: index k is entry k, entries unused included.
TEST(PaletteMenu, SavedCanvasHoldsThePaletteInItsOrder) {
  TempDir dir;
  Shown window;
  window.menu().paletteEntry(QStringLiteral("ega"))->trigger();
  PressButton(window.studio.panel(), kOrderedDitherCommand);
  const std::string path = dir / "ega.png";
  ASSERT_TRUE(window.studio.saveCanvas(QString::fromStdString(path)));
  const Palette ega = BuiltIn("ega");
  std::vector<ColourWord> want;
  for (const PaletteEntry& entry : ega.entries()) want.push_back(entry.written);
  EXPECT_EQ(PaletteChunkOf(path), want);
  Surface saved;
  ASSERT_TRUE(LoadPictureFile(path, saved).ok());
  EXPECT_EQ(saved, window.program().CanvasSurface);
  // The photograph leaves entries unused, which keep their indices.
  std::set<ColourWord> used;
  for (int y = 0; y < saved.height(); ++y)
    for (int x = 0; x < saved.width(); ++x) used.insert(saved.Pixel(x, y));
  EXPECT_LT(used.size(), want.size());
}

// Copy as command after palette choices: the line names them, and run by
// the shell it saves the canvas.
TEST(PaletteMenu, CopiedCommandRebuildsThePaletteCanvas) {
  TempDir dir;
  Shown window;
  window.menu().paletteEntry(QStringLiteral("c64"))->trigger();
  window.menu().mixEntry(PaletteMix::kYliluoma)->trigger();
  RunMethod(window.studio, kBlueNoise16Command);
  window.menu().paletteEntry(QStringLiteral("gameboy"))->trigger();
  const QString line = window.studio.replayCommand();
  EXPECT_TRUE(line.contains(" --palette gameboy ")) << line.toStdString();
  EXPECT_TRUE(line.contains(" --mix yliluoma ")) << line.toStdString();
  EXPECT_FALSE(line.contains("c64")) << line.toStdString();
  const QString saved = QString::fromStdString(dir / "replayed.png");
  QProcess shell;
  shell.start("/bin/sh", {"-c", QStringLiteral(TRAMELLE_CLI_PATH) + qt_test::ReplayArguments(line) +
                                    " --save '" + saved + "'"});
  ASSERT_TRUE(shell.waitForFinished(30000));
  ASSERT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
  Surface replayed;
  ASSERT_TRUE(LoadPictureFile(saved.toStdString(), replayed).ok());
  EXPECT_EQ(replayed, window.program().CanvasSurface) << line.toStdString();
}

}  // namespace
}  // namespace tramelle
