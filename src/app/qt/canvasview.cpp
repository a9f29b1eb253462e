#include "app/qt/canvasview.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QScrollBar>
#include <QStaticText>
#include <QWheelEvent>
#include <algorithm>
#include <array>

namespace tramelle {
namespace {

// The wheel scrolls by this many viewport pixels a notch, the bars' arrows by
// half of it.
constexpr int kWheelStep = 48;

// The lens's colours: pixel grid, tile grid, the pointer's cell, the cursor.
constexpr QColor kPixelGrid(128, 128, 128);
constexpr QColor kTileGrid(0, 110, 255);
constexpr QColor kHoverCell(255, 255, 255);
constexpr QColor kCursorCell(255, 170, 0);

// Black or white, whichever reads better on `colour`.
QColor TextColourOn(QRgb colour) {
  const int luma = (qRed(colour) * 299 + qGreen(colour) * 587 + qBlue(colour) * 114) / 1000;
  return luma >= 128 ? Qt::black : Qt::white;
}

}  // namespace

CanvasView::CanvasView(QWidget* parent) : QAbstractScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  // The keyboard stays with the panel's controls: Tab never stops here, and
  // the arrows and Page keys belong to the focused control.
  setFocusPolicy(Qt::NoFocus);
  viewport()->setFocusPolicy(Qt::NoFocus);
  horizontalScrollBar()->setFocusPolicy(Qt::NoFocus);
  verticalScrollBar()->setFocusPolicy(Qt::NoFocus);
  horizontalScrollBar()->setSingleStep(kWheelStep / 2);
  verticalScrollBar()->setSingleStep(kWheelStep / 2);
  // Where the picture does not reach, the view is as white as the panel.
  QPalette white = viewport()->palette();
  white.setColor(viewport()->backgroundRole(), Qt::white);
  viewport()->setPalette(white);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  // An empty corner between the bars, as white as the rest.
  setCornerWidget(new QWidget(this));
  viewport()->setMouseTracking(true);
}

void CanvasView::setImage(const QImage& image) {
  image_ = image;
  if (image.size() != picture_) {
    picture_ = image.size();
    layoutBars();
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
  }
  viewport()->update();
}

void CanvasView::setArea(const QRect& rect) {
  setGeometry(rect);
  layoutBars();
}

QRect CanvasView::area() const { return QRect(pos() + viewport()->pos(), viewport()->size()); }

QString CanvasView::zoomText() const {
  QString text =
      shrink_ > 1 ? QStringLiteral("1/%1").arg(shrink_) : QStringLiteral("%1x").arg(zoom_);
  if (fitting_) text += tr(" (fit)");
  return text;
}

QSize CanvasView::shownSize() const {
  return {picture_.width() * zoom_ / shrink_, picture_.height() * zoom_ / shrink_};
}

QPoint CanvasView::scroll() const {
  return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

void CanvasView::setScroll(QPoint scroll) {
  // The bars keep the values within the picture.
  horizontalScrollBar()->setValue(scroll.x());
  verticalScrollBar()->setValue(scroll.y());
}

void CanvasView::scrollBy(QPoint delta) { setScroll(scroll() + delta); }

// The bars a picture of the shown size needs in the room the view has: one
// along an edge takes room from the other direction, which may then need
// its own. The ranges decide which bars the scroll area shows; the layout is
// done here at once rather than when events next run, so that area() and
// scroll() hold also for a view not yet shown.
void CanvasView::layoutBars() {
  const QSize room = maximumViewportSize();
  laid_out_for_ = room;
  if (fitting_) {
    const int zoom = zoom_, shrink = shrink_;
    applyFit(room);
    if (zoom_ != zoom || shrink_ != shrink) emit zoomChanged();
  }
  const QSize shown = shownSize();
  const int across_extent = horizontalScrollBar()->sizeHint().height();
  const int down_extent = verticalScrollBar()->sizeHint().width();
  bool across = shown.width() > room.width();
  bool down = shown.height() > room.height();
  if (across && !down) down = shown.height() > room.height() - across_extent;
  if (down && !across) across = shown.width() > room.width() - down_extent;
  const QSize seen(room.width() - (down ? down_extent : 0),
                   room.height() - (across ? across_extent : 0));
  horizontalScrollBar()->setRange(0, std::max(0, shown.width() - seen.width()));
  horizontalScrollBar()->setPageStep(std::max(1, seen.width()));
  verticalScrollBar()->setRange(0, std::max(0, shown.height() - seen.height()));
  verticalScrollBar()->setPageStep(std::max(1, seen.height()));
  setViewportMargins(0, 0, 0, 0);  // lays out the viewport and the bars now
}

void CanvasView::zoomTo(int zoom, QPointF anchor) {
  zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
  // The picture point under the anchor, in picture pixels.
  const QPointF picture_point = (anchor + QPointF(scroll())) * shrink_ / zoom_;
  fitting_ = false;
  shrink_ = 1;
  zoom_ = zoom;
  layoutBars();
  setScroll((picture_point * zoom_ - anchor).toPoint());
  viewport()->update();
  emit zoomChanged();
}

void CanvasView::zoomTo(int zoom) { zoomTo(zoom, QRectF(viewport()->rect()).center()); }

void CanvasView::zoomIn() { zoomTo(shrink_ > 1 ? 1 : zoom_ * 2); }

void CanvasView::zoomOut() { zoomTo(zoom_ / 2); }

void CanvasView::actualSize() { zoomTo(1, QPointF(0, 0)); }

void CanvasView::fit() {
  fitting_ = true;
  layoutBars();
  setScroll({0, 0});
  viewport()->update();
  emit zoomChanged();
}

void CanvasView::applyFit(QSize room) {
  const int width = std::max(1, picture_.width());
  const int height = std::max(1, picture_.height());
  const int across = room.width() / width;
  const int down = room.height() / height;
  if (across >= 1 && down >= 1) {
    zoom_ = std::clamp(std::min(across, down), kMinZoom, kMaxZoom);
    shrink_ = 1;
    return;
  }
  zoom_ = 1;
  const int room_width = std::max(1, room.width());
  const int room_height = std::max(1, room.height());
  shrink_ =
      std::max((width + room_width - 1) / room_width, (height + room_height - 1) / room_height);
}

std::optional<QPoint> CanvasView::pixelAt(QPointF point) const {
  if (!viewport()->rect().contains(point.toPoint())) return {};
  const QPointF shown = point + QPointF(scroll());
  const int x = static_cast<int>(shown.x() * shrink_ / zoom_);
  const int y = static_cast<int>(shown.y() * shrink_ / zoom_);
  if (shown.x() < 0 || shown.y() < 0 || x >= picture_.width() || y >= picture_.height()) return {};
  return QPoint(x, y);
}

// Unscaled at 1:1 and a device pixel ratio of 1; otherwise every picture
// pixel becomes a block of device pixels, never a blend.
// The view paints every pixel itself (WA_OpaquePaintEvent): the picture,
// and its background only where the picture does not reach.
void CanvasView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  const QRect covered = image_.isNull() ? QRect() : paintPicture(painter);
  const QRegion background = QRegion(viewport()->rect()) - QRegion(covered);
  const QBrush brush = viewport()->palette().brush(viewport()->backgroundRole());
  for (const QRect& rect : background) painter.fillRect(rect, brush);
  if (lensShows()) paintLens(painter);
}

QRect CanvasView::paintPicture(QPainter& painter) {
  const QPoint from = scroll();
  const QSize seen = viewport()->size();
  if (shrink_ > 1) {
    const QRect covered(-from, shownSize());
    painter.drawImage(covered, image_);
    return covered;
  }
  if (zoom_ == 1) {
    painter.drawImage(QPoint(0, 0), image_, QRect(from, seen));
    return {-from, image_.size()};
  }
  // Only the pixels that show, each drawn as a whole block.
  const int x0 = from.x() / zoom_;
  const int y0 = from.y() / zoom_;
  const int x1 = std::min(image_.width(), (from.x() + seen.width() + zoom_ - 1) / zoom_);
  const int y1 = std::min(image_.height(), (from.y() + seen.height() + zoom_ - 1) / zoom_);
  const QRect part(x0, y0, x1 - x0, y1 - y0);
  const QImage& zoomed = zoomed_.of(image_, zoom_, part);
  const QPoint corner(x0 * zoom_ - from.x(), y0 * zoom_ - from.y());
  painter.drawImage(corner, zoomed);
  return {corner, zoomed.size()};
}

QRect CanvasView::cellRect(QPoint pixel) const {
  const QPoint from = scroll();
  return {pixel.x() * zoom_ / shrink_ - from.x(), pixel.y() * zoom_ / shrink_ - from.y(),
          zoom_ / shrink_, zoom_ / shrink_};
}

// The grids, the numbers and the two cells, over the pixels that show.
void CanvasView::paintLens(QPainter& painter) {
  const QPoint from = scroll();
  const QSize seen = viewport()->size();
  const int x0 = from.x() / zoom_;
  const int y0 = from.y() / zoom_;
  const int x1 = std::min(picture_.width(), (from.x() + seen.width() + zoom_ - 1) / zoom_);
  const int y1 = std::min(picture_.height(), (from.y() + seen.height() + zoom_ - 1) / zoom_);
  const QSize tile = lens_->tile;
  const int left = x0 * zoom_ - from.x(), right = x1 * zoom_ - from.x();
  const int top = y0 * zoom_ - from.y(), bottom = y1 * zoom_ - from.y();
  for (int x = x0; x <= x1; ++x) {
    const bool edge = x % tile.width() == 0;
    painter.setPen(QPen(edge ? kTileGrid : kPixelGrid, edge && tile.width() > 1 ? 2 : 1));
    painter.drawLine(x * zoom_ - from.x(), top, x * zoom_ - from.x(), bottom);
  }
  for (int y = y0; y <= y1; ++y) {
    const bool edge = y % tile.height() == 0;
    painter.setPen(QPen(edge ? kTileGrid : kPixelGrid, edge && tile.height() > 1 ? 2 : 1));
    painter.drawLine(left, y * zoom_ - from.y(), right, y * zoom_ - from.y());
  }
  if (lens_->threshold) {
    QFont font = painter.font();
    font.setPixelSize(std::max(6, zoom_ * 7 / 16));
    painter.setFont(font);
    // Each number laid out once a paint, then only placed.
    std::array<std::optional<QStaticText>, 256> numbers;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const std::optional<int> threshold = lens_->threshold(QPoint(x, y));
        if (!threshold || *threshold < 0 || *threshold > 255) continue;
        std::optional<QStaticText>& number = numbers[static_cast<std::size_t>(*threshold)];
        if (!number) {
          number.emplace(QString::number(*threshold));
          number->prepare(QTransform(), font);
        }
        const QRect cell = cellRect({x, y});
        const QSizeF size = number->size();
        painter.setPen(TextColourOn(image_.pixel(x, y)));
        painter.drawStaticText(QPointF(cell.x() + (cell.width() - size.width()) / 2,
                                       cell.y() + (cell.height() - size.height()) / 2),
                               *number);
      }
    }
  }
  painter.setBrush(Qt::NoBrush);
  if (hovered_) {
    painter.setPen(QPen(kHoverCell, 2, Qt::DashLine));
    painter.drawRect(cellRect(*hovered_).adjusted(1, 1, -1, -1));
  }
  painter.setPen(QPen(kCursorCell, 3));
  painter.drawRect(cellRect(cursor_).adjusted(1, 1, -2, -2));
}

void CanvasView::setLens(std::optional<Lens> lens) {
  lens_ = std::move(lens);
  // The keyboard comes here only while the lens wants the arrows.
  setFocusPolicy(lens_ ? Qt::ClickFocus : Qt::NoFocus);
  cursor_ = QPoint(std::clamp(cursor_.x(), 0, std::max(0, picture_.width() - 1)),
                   std::clamp(cursor_.y(), 0, std::max(0, picture_.height() - 1)));
  viewport()->update();
}

bool CanvasView::lensShows() const { return lens_ && shrink_ == 1 && zoom_ >= kLensZoom; }

void CanvasView::setPixelCursor(QPoint pixel) {
  cursor_ = QPoint(std::clamp(pixel.x(), 0, std::max(0, picture_.width() - 1)),
                   std::clamp(pixel.y(), 0, std::max(0, picture_.height() - 1)));
  // Scrolled so that the cursor's cell shows whole.
  const QRect cell = cellRect(cursor_);
  const QRect seen = viewport()->rect();
  QPoint delta(0, 0);
  if (cell.left() < 0) delta.rx() = cell.left();
  if (cell.right() > seen.right()) delta.rx() = cell.right() - seen.right();
  if (cell.top() < 0) delta.ry() = cell.top();
  if (cell.bottom() > seen.bottom()) delta.ry() = cell.bottom() - seen.bottom();
  if (!delta.isNull()) scrollBy(delta);
  viewport()->update();
  emit pixelCursorMoved(cursor_);
}

void CanvasView::keyPressEvent(QKeyEvent* event) {
  if (!lens_) {
    event->ignore();
    return;
  }
  const bool by_tile = event->modifiers() & Qt::ShiftModifier;
  const QPoint step(by_tile ? lens_->tile.width() : 1, by_tile ? lens_->tile.height() : 1);
  QPoint move;
  switch (event->key()) {
    case Qt::Key_Left:
      move = {-step.x(), 0};
      break;
    case Qt::Key_Right:
      move = {step.x(), 0};
      break;
    case Qt::Key_Up:
      move = {0, -step.y()};
      break;
    case Qt::Key_Down:
      move = {0, step.y()};
      break;
    default:
      event->ignore();
      return;
  }
  setPixelCursor(cursor_ + move);
  event->accept();
}

// Both the view's own resize and its viewport's come here; the second finds
// the bars as they are.
void CanvasView::resizeEvent(QResizeEvent*) {
  if (maximumViewportSize() != laid_out_for_) layoutBars();
}

void CanvasView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();  // a right press clears the canvas, below the view
    return;
  }
  dragging_ = true;
  drag_from_ = event->position().toPoint();
  viewport()->setCursor(Qt::ClosedHandCursor);
  // With the lens on, a click also puts the cursor on the pixel.
  if (lens_) {
    setFocus(Qt::MouseFocusReason);
    if (const std::optional<QPoint> pixel = pixelAt(event->position())) setPixelCursor(*pixel);
  }
}

void CanvasView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  if (dragging_) {
    scrollBy(drag_from_ - point);
    drag_from_ = point;
  }
  hovered_ = pixelAt(point);
  if (lensShows()) viewport()->update();
  emit hovered(hovered_);
}

void CanvasView::mouseReleaseEvent(QMouseEvent* event) {
  if (!dragging_ || event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  dragging_ = false;
  viewport()->unsetCursor();
}

// A quick second press is a press all the same: a drag, or for the right
// button one more clearing.
void CanvasView::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

// Ctrl zooms about the pointer; otherwise the wheel scrolls (with Shift, or
// a sideways wheel, across).
void CanvasView::wheelEvent(QWheelEvent* event) {
  const QPointF point = event->position();
  if (event->modifiers() & Qt::ControlModifier) {
    const int turn = event->angleDelta().y();
    if (turn > 0) zoomTo(shrink_ > 1 ? 1 : zoom_ * 2, point);
    if (turn < 0) zoomTo(zoom_ / 2, point);
  } else {
    QPoint delta = -(event->angleDelta() / 120) * kWheelStep;
    if (!event->pixelDelta().isNull()) delta = -event->pixelDelta();
    if (event->modifiers() & Qt::ShiftModifier) delta = QPoint(delta.y(), delta.x());
    scrollBy(delta);
  }
  emit hovered(pixelAt(point));
  event->accept();
}

bool CanvasView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::Leave) {
    hovered_.reset();
    if (lensShows()) viewport()->update();
    emit hovered(std::nullopt);
  }
  return QAbstractScrollArea::viewportEvent(event);
}

}  // namespace tramelle
