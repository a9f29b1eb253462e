/*
 * Shows a finished sheet as one pixmap in a label and turns pointer events on it into commands. An
 * event filter on the label catches tooltip requests and button releases. Both pass the label
 * position to CommandAt, where 0 means no cell.
 */
#include "app/qt/contact_sheet_dialog.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "app/qt/helptexts.h"
#include "app/qt/surfaceimage.h"

namespace tramelle {

ContactSheetDialog::ContactSheetDialog(ContactSheet sheet, QWidget* parent)
    : QDialog(parent), sheet_(std::move(sheet)) {
  createControls();
}

void ContactSheetDialog::createControls() {
  setWindowTitle(tr("Compare all methods"));
  sheet_view_ = new QLabel;
  sheet_view_->setPixmap(QPixmap::fromImage(ToImage(sheet_.picture)));
  sheet_view_->setCursor(Qt::PointingHandCursor);
  sheet_view_->setToolTip(tr("Click a method to render the picture with it"));
  sheet_view_->installEventFilter(this);

  scroll_area_ = new QScrollArea;
  // The pixmap is set before this call because the scroll area sizes the label from its size hint.
  // The label then scrolls as a whole, so event positions count from its own corner, whatever the
  // scroll offset.
  scroll_area_->setWidget(sheet_view_);
  scroll_area_->setAlignment(Qt::AlignCenter);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scroll_area_);

  // As much of the sheet as fits in most of the screen.
  QSize wanted = sheet_view_->sizeHint() + QSize(24, 24);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QSize room = screen->availableSize() * 9 / 10;
    // Each side is capped on its own: with 1920 x 1040 available the room is 1728 x 936, and a
    // wanted 2024 x 724 becomes 1728 x 724.
    wanted = wanted.boundedTo(room);
  }
  resize(wanted);
}

// The method of the cell under the pointer, as the literature names it
// beside its button's caption, and its score or refusal.
QString ContactSheetDialog::cellToolTip(QPoint at) const {
  const int command = sheet_.CommandAt(at.x(), at.y());
  const auto cell = std::ranges::find(sheet_.cells, command, &SheetCell::command_id);
  // Checked before `cell` is dereferenced, since the search may end without a match.
  if (command == 0 || cell == sheet_.cells.end())
    return tr("Click a method to render the picture with it");
  const QString title = MethodTitle(command);
  if (cell->refused) return title + tr(": refused: ") + QString::fromStdString(cell->refusal);
  return title + QStringLiteral(": ") + QString::fromStdString(ScoreText(cell->score));
}

bool ContactSheetDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == sheet_view_ && event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    QToolTip::showText(help->globalPos(), cellToolTip(help->pos()), sheet_view_);
    // Consuming the event keeps the label from showing its fixed tooltip instead.
    return true;
  }
  if (watched != sheet_view_ || event->type() != QEvent::MouseButtonRelease) {
    return QDialog::eventFilter(watched, event);
  }
  const auto* click = static_cast<QMouseEvent*>(event);
  if (click->button() != Qt::LeftButton) return false;
  const QPoint at = click->position().toPoint();
  const int command = sheet_.CommandAt(at.x(), at.y());
  if (command == 0) return true;
  // Stored before the signal, so a directly connected slot already reads the new pickedCommand
  // while the dialog is still open.
  picked_ = command;
  emit methodPicked(command);
  accept();
  return true;
}

}  // namespace tramelle
