// The compare-all window: the sheet shown whole in a scroll area, a click on
// a cell picking its method, a click between cells doing nothing.
#include "app/qt/contact_sheet_dialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <utility>

#include "app/control_ids.h"
#include "app/panel_state.h"
#include "app/program.h"
#include "app/qt/surfaceimage.h"

namespace tramelle {
namespace {

// Builds a sheet from a 48 by 32 gradient. The panel and the program are local and gone once the
// sheet is returned, and the picture is moved into the program because nothing here needs it
// afterwards.
ContactSheet SmallSheet() {
  PanelState panel;
  Surface picture(48, 32);
  for (int y = 0; y < 32; ++y) {
    // The factors keep each channel within a byte: red reaches 5 * 47 = 235 and green 8 * 31 =
    // 248.
    for (int x = 0; x < 48; ++x) picture.SetPixel(x, y, PackColour(5 * x, 8 * y, 90));
  }
  Program program(panel, std::move(picture));
  return MakeContactSheet(program);
}

TEST(ContactSheetDialog, ShowsTheWholeSheetInAScrollArea) {
  const ContactSheet sheet = SmallSheet();
  ContactSheetDialog dialog(sheet, nullptr);
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "Compare all methods");
  EXPECT_EQ(dialog.scrollArea()->widget(), dialog.sheetView());
  // QImage's comparison treats images of different formats as unequal, and a pixmap may come back
  // in a format other than the one it was made from. Converting both sides leaves only the pixels
  // to differ.
  const QImage shown = dialog.sheetView()->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(shown, ToImage(sheet.picture).convertToFormat(QImage::Format_RGB32));
  // The view is exactly as large as the picture. The click tests rely on this, as they use sheet
  // coordinates directly as widget coordinates.
  EXPECT_EQ(dialog.sheetView()->size(), QSize(sheet.picture.width(), sheet.picture.height()));
}

TEST(ContactSheetDialog, AClickOnACellPicksItsMethod) {
  const ContactSheet sheet = SmallSheet();
  for (int command : {kFloydSteinbergCommand, kWhiteNoiseCommand}) {
    ContactSheetDialog dialog(sheet, nullptr);
    dialog.show();
    // The spy has to be connected before the click, since it records nothing that was emitted
    // earlier. The dialog is new in each round because a pick closes it.
    QSignalSpy picked(&dialog, &ContactSheetDialog::methodPicked);
    const auto cell = std::ranges::find(sheet.cells, command, &SheetCell::command_id);
    ASSERT_NE(cell, sheet.cells.end());
    // A point 5 pixels inside the cell is scrolled into sight first, because the sheet may be
    // larger than the scroll area. The click then uses the same point in the view's own
    // coordinates, which do not change with scrolling.
    dialog.scrollArea()->ensureVisible(cell->x + 5, cell->y + 5);
    QTest::mouseClick(dialog.sheetView(), Qt::LeftButton, {}, QPoint(cell->x + 5, cell->y + 5));
    ASSERT_EQ(picked.count(), 1) << command;
    // The first front() is the first emission and the second its first argument, the command id.
    EXPECT_EQ(picked.front().front().toInt(), command);
    EXPECT_EQ(dialog.pickedCommand(), command);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
  }
}

TEST(ContactSheetDialog, AClickBetweenCellsOrWithTheRightButtonDoesNothing) {
  const ContactSheet sheet = SmallSheet();
  ContactSheetDialog dialog(sheet, nullptr);
  dialog.show();
  QSignalSpy picked(&dialog, &ContactSheetDialog::methodPicked);
  // The left click is aimed at the sheet's corner, ahead of the first cell. The right click lands
  // 3 pixels inside that cell, so there the mouse button alone separates it from a pick.
  QTest::mouseClick(dialog.sheetView(), Qt::LeftButton, {}, QPoint(2, 2));
  const SheetCell& first = sheet.cells.front();
  QTest::mouseClick(dialog.sheetView(), Qt::RightButton, {}, QPoint(first.x + 3, first.y + 3));
  EXPECT_EQ(picked.count(), 0);
  EXPECT_TRUE(dialog.isVisible());
  // Zero stands for no method picked.
  EXPECT_EQ(dialog.pickedCommand(), 0);
}

// Hovering a cell names its method as the literature does, with its
// button's caption and its score, or why it was refused.
TEST(ContactSheetDialog, ACellsTooltipNamesItsMethodAndScore) {
  ContactSheet sheet = SmallSheet();
  // Returns an iterator into the sheet, which is not const here, so the lines below can alter a
  // cell through it. The result must not be dereferenced for a command that has no cell.
  const auto cell_of = [&](int command) {
    return std::ranges::find(sheet.cells, command, &SheetCell::command_id);
  };
  // The refusal is written before the dialog is built, so the test holds whether the dialog copies
  // the sheet or refers to it.
  cell_of(kCombiScreenCommand)->refused = true;
  cell_of(kCombiScreenCommand)->refusal = "no matrix file is loaded";
  const ContactSheetDialog dialog(sheet, nullptr);
  const auto tip = [&](int command) {
    const auto cell = cell_of(command);
    return dialog.cellToolTip(QPoint(cell->x + 2, cell->y + 2)).toStdString();
  };
  // The three tips cover the three shapes: a name with a button caption and a score, a name with a
  // score and no caption, and a refused cell, where the reason takes the place of the score.
  EXPECT_EQ(tip(kOrderedDitherCommand),
            "Bayer — ディザリング: " + ScoreText(cell_of(kOrderedDitherCommand)->score));
  EXPECT_EQ(tip(kStuckiCommand), "Stucki: " + ScoreText(cell_of(kStuckiCommand)->score));
  EXPECT_EQ(tip(kCombiScreenCommand),
            "Supercell screen — Supercell dithering: refused: no matrix file is loaded");
}

}  // namespace
}  // namespace tramelle
