#include "app/qt/presetlist.h"

#include <QFocusEvent>

#include "app/control_ids.h"
#include "matrix/presets.h"

namespace tramelle {

PresetList::PresetList(QWidget* parent) : QComboBox(parent) {
  for (const ColourPreset& preset : kColourPresets)
    addItem(QString::fromUtf16(preset.label.data(), static_cast<qsizetype>(preset.label.size())));
  setCurrentIndex(0);
  // Connected only now: the first item above became current without the user.
  // Every later change of the current item is the user's choice.
  connect(this, &QComboBox::currentIndexChanged, this, [this] { emit notified(kSelectionChange); });
}

void PresetList::showPopup() {
  open_ = true;
  emit notified(kListOpened);
  QComboBox::showPopup();
}

// Qt also calls this when nothing is dropped down; only a real close counts.
void PresetList::hidePopup() {
  QComboBox::hidePopup();
  if (!open_) return;
  open_ = false;
  emit notified(kListClosed);
}

// The list's own drop-down takes the focus while open; that is no focus
// change of the list.
void PresetList::focusInEvent(QFocusEvent* event) {
  QComboBox::focusInEvent(event);
  if (event->reason() != Qt::PopupFocusReason) emit notified(kFocusGained);
}

void PresetList::focusOutEvent(QFocusEvent* event) {
  QComboBox::focusOutEvent(event);
  if (event->reason() != Qt::PopupFocusReason) emit notified(kFocusLost);
}

}  // namespace tramelle
