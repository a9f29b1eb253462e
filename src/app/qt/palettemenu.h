// The studio's Palette menu: the level boxes of the classic panel, every
// built-in palette of the core, a palette file or a picture's colours, a
// palette chosen for the source picture, and the mix the threshold methods
// use. One entry is checked: the palette the methods render to.
//
// A choice renders the canvas again with the method that made it, and is
// recorded for Copy as command (app/palette_steps.h). A refusal is shown in
// a message box and changes nothing.
#pragma once

#include <QMenu>
#include <QString>

#include "dither/palette_mixing.h"

class QAction;
class QActionGroup;

namespace tramelle {

class ClassicPanel;

class PaletteMenu : public QMenu {
  Q_OBJECT

 public:
  // The message boxes and dialogs open over `parent`.
  PaletteMenu(ClassicPanel& panel, QWidget* parent);

  // The choices as the entries make them, without their dialogs. Each
  // returns whether it was made.
  bool choosePalette(const QString& name);  // "levels" or a built-in name
  bool chooseFile(const QString& path);
  bool chooseFromPicture(int count);
  void chooseMix(PaletteMix mix);

  // The entry of "levels" or a built-in palette, of the mix; null if none.
  QAction* paletteEntry(const QString& name) const;
  QAction* mixEntry(PaletteMix mix) const;
  QAction* fileEntry() const { return file_; }
  QAction* pictureEntry() const { return picture_; }
  // The entry checked: the one whose palette the methods render to.
  QAction* checkedEntry() const;

 signals:
  // The program's palette is another one.
  void paletteChanged();

 private:
  void addMixMenu();
  void askForFile();
  void askForCount();
  // Checks `entry` when the choice was made, the entry of the palette in
  // effect otherwise; renders again when the canvas may change.
  bool settle(QAction* entry, bool made);
  void renderAgain();

  ClassicPanel& panel_;
  QActionGroup* palettes_ = nullptr;
  QActionGroup* mixes_ = nullptr;
  QAction* file_ = nullptr;
  QAction* picture_ = nullptr;
  QAction* current_ = nullptr;  // the entry of the palette in effect
};

}  // namespace tramelle
