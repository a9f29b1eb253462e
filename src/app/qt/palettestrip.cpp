/*
 * Draws a palette as a row of colour squares and finds which entry lies under a point. showPalette
 * copies the entries, starts the run at entry 0 and hides the widget when there is nothing to
 * show. Painting, hit testing and tooltips take their places from squareOf, which counts from
 * first_, so they agree after scrolling. The wheel moves first_ through scrollTo, which keeps the
 * run inside the palette.
 */
#include "app/qt/palettestrip.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>

#include "surface/surface.h"

namespace tramelle {
namespace {

constexpr int kSquare = 12;
constexpr int kStep = kSquare + 2;  // a square and the gap after it
const QString kEllipsis = QStringLiteral("\u2026");

QColor ColourOf(ColourWord word) { return QColor(RedOf(word), GreenOf(word), BlueOf(word)); }

QString HexOf(ColourWord word) { return QString::fromStdString(HexText(word)); }

}  // namespace

PaletteStrip::PaletteStrip(QWidget* parent) : QWidget(parent) { hide(); }

void PaletteStrip::showPalette(const std::optional<Palette>& palette) {
  entries_.clear();
  if (palette) entries_.assign(palette->entries().begin(), palette->entries().end());
  first_ = 0;
  setVisible(!entries_.empty());
  updateGeometry();
  update();
}

int PaletteStrip::shownCount() const { return std::min(entryCount(), kMostShown); }

int PaletteStrip::ellipsisWidth() const { return fontMetrics().horizontalAdvance(kEllipsis) + 2; }

QSize PaletteStrip::sizeHint() const {
  // Room for both ellipses is reserved as soon as the palette is cut, even when only one is drawn,
  // so the squares don't shift while scrolling. 40 entries ask for 32 * 14 = 448 pixels plus two
  // ellipsis widths.
  const int cut = entryCount() > kMostShown ? 2 * ellipsisWidth() : 0;
  return {shownCount() * kStep + cut, std::max(kSquare, fontMetrics().height())};
}

QRect PaletteStrip::squareOf(int entry) const {
  const int left = entryCount() > kMostShown ? ellipsisWidth() : 0;
  // With first_ at 8 in a cut palette, entry 10 starts 2 * 14 = 28 pixels after the left ellipsis.
  return {left + (entry - first_) * kStep, (height() - kSquare) / 2, kSquare, kSquare};
}

int PaletteStrip::entryAt(QPoint point) const {
  for (int entry = first_; entry < first_ + shownCount(); ++entry) {
    if (squareOf(entry).contains(point)) return entry;
  }
  return -1;
}

QString PaletteStrip::toolTipAt(QPoint point) const {
  const int entry = entryAt(point);
  if (entry < 0) {
    if (entryCount() <= kMostShown) return {};
    return tr("Entries %1 to %2 of %3 shown; the wheel scrolls")
        .arg(first_)
        .arg(first_ + shownCount() - 1)
        .arg(entryCount());
  }
  const PaletteEntry& shown = entries_[static_cast<std::size_t>(entry)];
  QString tip = tr("Entry %1: %2").arg(entry).arg(HexOf(shown.written));
  if (shown.shown != shown.written) tip += tr(", shown as %1").arg(HexOf(shown.shown));
  return tip;
}

bool PaletteStrip::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString tip = toolTipAt(help->pos());
    if (tip.isEmpty()) {
      QToolTip::hideText();
      event->ignore();
    } else {
      QToolTip::showText(help->globalPos(), tip, this, squareOf(entryAt(help->pos())));
    }
    return true;
  }
  return QWidget::event(event);
}

void PaletteStrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QColor edge = palette().color(QPalette::WindowText);
  for (int entry = first_; entry < first_ + shownCount(); ++entry) {
    const QRect square = squareOf(entry);
    painter.fillRect(square, ColourOf(entries_[static_cast<std::size_t>(entry)].written));
    painter.setPen(edge);
    // drawRect with a one-pixel pen reaches one pixel past the rectangle's width and height, so it
    // is shrunk to keep the outline on the square.
    painter.drawRect(square.adjusted(0, 0, -1, -1));
  }
  if (entryCount() <= kMostShown) return;
  painter.setPen(edge);
  const int width = ellipsisWidth();
  if (first_ > 0) painter.drawText(QRect(0, 0, width, height()), Qt::AlignCenter, kEllipsis);
  if (first_ + shownCount() < entryCount()) {
    painter.drawText(QRect(this->width() - width, 0, width, height()), Qt::AlignCenter, kEllipsis);
  }
}

void PaletteStrip::wheelEvent(QWheelEvent* event) {
  const int notches = event->angleDelta().y() / QWheelEvent::DefaultDeltasPerStep;
  if (entryCount() <= kMostShown || notches == 0) {
    event->ignore();
    return;
  }
  // One notch moves eight entries, a quarter of the run; a positive delta goes back toward entry
  // 0.
  scrollTo(first_ - notches * (kMostShown / 4));
  event->accept();
}

void PaletteStrip::scrollTo(int first) {
  // With 40 entries the last start is 40 - 32 = 8; with 32 or fewer only 0 is left.
  first_ = std::clamp(first, 0, entryCount() - shownCount());
  update();
}

}  // namespace tramelle
