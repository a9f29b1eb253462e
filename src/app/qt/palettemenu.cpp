/*
 * Builds a menu with one exclusive group of palette entries and a submenu of mixes, and applies
 * what is picked to the panel's program. A palette choice, from a click or a direct call, goes
 * through one of the Select functions and then through settle(), which places the check mark,
 * emits paletteChanged and asks for a new rendering. Qt checks an entry as soon as it is clicked,
 * before the choice is known to succeed, so current_ remembers the last entry that took effect.
 */
#include "app/qt/palettemenu.h"

#include <QAction>
#include <QActionGroup>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <string>

#include "app/control_ids.h"
#include "app/palette_steps.h"
#include "app/program.h"
#include "app/qt/classicpanel.h"
#include "app/qt/problembox.h"
#include "matrix/palette.h"
#include "matrix/palette_choice.h"
#include "matrix/palette_sources.h"

namespace tramelle {
namespace {

const QString kLevels = QStringLiteral("levels");

// What ChoosePalette takes, and a count that shows a photograph well.
constexpr int kFewestChosen = 2;
constexpr int kMostChosen = kMaxPaletteSize;
constexpr int kFirstCount = 16;

// Both cases are listed because a dialog may match patterns case-sensitively, and PHOTO.PNG would
// then be hidden.
const QString kPaletteFileFilter = QStringLiteral(
    "Palettes and pictures (*.gpl *.hex *.pal *.act *.png *.jpg *.jpeg *.bmp *.ppm *.gif *.webp "
    "*.GPL *.HEX *.PAL *.ACT *.PNG *.JPG *.JPEG *.BMP *.PPM *.GIF *.WEBP);;All files (*)");

QString FromUtf8(std::string_view text) {
  // A string_view need not end in a zero byte, so the length is passed along.
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A menu takes a single ampersand as the mark of a shortcut letter; doubled, as in "A && B", it
// shows as "A & B".
QString MenuText(QString text) { return text.replace('&', QStringLiteral("&&")); }

}  // namespace

PaletteMenu::PaletteMenu(ClassicPanel& panel, QWidget* parent)
    : QMenu(tr("&Palette"), parent), panel_(panel) {
  setToolTipsVisible(true);
  palettes_ = new QActionGroup(this);
  // The action group is exclusive by default, so checking one entry unchecks the one before it.
  const auto add_entry = [this](const QString& text, const QString& tip) {
    QAction* entry = addAction(text);
    entry->setCheckable(true);
    entry->setToolTip(tip);
    palettes_->addAction(entry);
    return entry;
  };
  QAction* levels = add_entry(tr("&Levels (no palette)"),
                              tr("The level boxes of the panel: evenly spaced levels a channel"));
  // The data is the key paletteEntry() searches for, so it must equal the name handed to
  // choosePalette().
  levels->setData(kLevels);
  levels->setChecked(true);
  // settle() uses current_ without a null test, so it has to be set before the first choice.
  current_ = levels;
  connect(levels, &QAction::triggered, this, [this] { choosePalette(kLevels); });
  addSeparator();
  for (const BuiltInPaletteInfo& info : BuiltInPalettes()) {
    const QString name = FromUtf8(info.name);
    QAction* entry =
        add_entry(MenuText(tr("%1 (%2): %3").arg(name).arg(info.size).arg(FromUtf8(info.title))),
                  tr("--palette %1").arg(name));
    entry->setData(name);
    connect(entry, &QAction::triggered, this, [this, name] { choosePalette(name); });
  }
  addSeparator();
  file_ = add_entry(tr("From &file..."),
                    tr("A palette file (.gpl, .hex, .pal, .act), or the colours of a picture"));
  connect(file_, &QAction::triggered, this, &PaletteMenu::askForFile);
  picture_ = add_entry(tr("From the &picture..."),
                       tr("A number of colours chosen to stand for the source picture"));
  connect(picture_, &QAction::triggered, this, &PaletteMenu::askForCount);
  addSeparator();
  addMixMenu();
}

void PaletteMenu::addMixMenu() {
  QMenu* menu = addMenu(tr("&Mix"));
  menu->setToolTipsVisible(true);
  mixes_ = new QActionGroup(this);
  const Program& program = panel_.program();
  for (const PaletteMix mix : kPaletteMixes) {
    const QString name = FromUtf8(PaletteMixName(mix));
    QAction* entry = menu->addAction(name);
    entry->setCheckable(true);
    // setChecked() does not emit triggered, so marking the program's mix here starts no rendering.
    entry->setChecked(mix == program.Mix);
    entry->setData(name);
    entry->setToolTip(tr("--mix %1: how a threshold method mixes the palette's colours").arg(name));
    mixes_->addAction(entry);
    connect(entry, &QAction::triggered, this, [this, mix] { chooseMix(mix); });
  }
}

QAction* PaletteMenu::paletteEntry(const QString& name) const {
  for (QAction* entry : palettes_->actions()) {
    if (entry->data().toString() == name) return entry;
  }
  return nullptr;
}

QAction* PaletteMenu::mixEntry(PaletteMix mix) const {
  for (QAction* entry : mixes_->actions()) {
    if (entry->data().toString() == FromUtf8(PaletteMixName(mix))) return entry;
  }
  return nullptr;
}

QAction* PaletteMenu::checkedEntry() const { return palettes_->checkedAction(); }

bool PaletteMenu::choosePalette(const QString& name) {
  const Status status = SelectPalette(panel_.program(), name.toStdString());
  if (!status.ok()) ShowProblem(parentWidget(), status);
  return settle(paletteEntry(name), status.ok());
}

bool PaletteMenu::chooseFile(const QString& path) {
  const Status status = SelectPaletteFile(panel_.program(), QFile::encodeName(path).toStdString());
  if (!status.ok()) ShowProblem(parentWidget(), status);
  const bool made = settle(file_, status.ok());
  // Set only after success, so a refused file leaves the path of the last one loaded.
  if (made) file_->setToolTip(QFileInfo(path).absoluteFilePath());
  return made;
}

bool PaletteMenu::chooseFromPicture(int count) {
  const Status status = SelectPaletteFromSource(panel_.program(), count);
  if (!status.ok()) ShowProblem(parentWidget(), status);
  return settle(picture_, status.ok());
}

void PaletteMenu::chooseMix(PaletteMix mix) {
  SelectMix(panel_.program(), mix);
  // Needed when the call does not come from a click. The lookup is not tested for null, so each
  // mix passed in must be one of kPaletteMixes.
  mixEntry(mix)->setChecked(true);
  // Without a palette the mix changes nothing the canvas shows.
  if (panel_.program().ChosenPalette) renderAgain();
}

void PaletteMenu::askForFile() {
  const QString path =
      QFileDialog::getOpenFileName(parentWidget(), tr("Load a palette"), {}, kPaletteFileFilter);
  // A cancelled dialog gives an empty path, but the click has already checked this entry; settling
  // with false moves the mark back.
  if (path.isEmpty()) {
    settle(file_, false);
    return;
  }
  chooseFile(path);
}

void PaletteMenu::askForCount() {
  bool given = false;
  const int count = QInputDialog::getInt(
      parentWidget(), tr("Palette from the picture"),
      tr("Colours to choose for the picture (%1 to %2):").arg(kFewestChosen).arg(kMostChosen),
      kFirstCount, kFewestChosen, kMostChosen, 1, &given);
  // getInt returns its starting value on cancel, so only the flag tells a cancel from a chosen 16.
  if (!given) {
    settle(picture_, false);
    return;
  }
  chooseFromPicture(count);
}

// With levels in use, clicking the file entry and cancelling arrives here with made false:
// current_ is still levels, and checking it unchecks the file entry. A null entry also leaves
// current_ as it was.
bool PaletteMenu::settle(QAction* entry, bool made) {
  if (made && entry != nullptr) current_ = entry;
  current_->setChecked(true);
  if (made) {
    emit paletteChanged();
    renderAgain();
  }
  return made;
}

void PaletteMenu::renderAgain() {
  // An id of 0 means there is no method to run again.
  if (const int id = MethodToRenderAgain(panel_.program()); id != 0)
    panel_.runCommand(id, kButtonClicked);
}

}  // namespace tramelle
