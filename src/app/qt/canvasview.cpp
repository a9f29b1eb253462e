#include "app/qt/canvasview.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

namespace tramelle {
namespace {

// The wheel scrolls by this many viewport pixels a notch, the bars' arrows by
// half of it.
constexpr int kWheelStep = 48;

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
void CanvasView::paintEvent(QPaintEvent*) {
  if (image_.isNull()) return;
  QPainter painter(viewport());
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  const QPoint from = scroll();
  const QSize seen = viewport()->size();
  if (shrink_ > 1) {
    painter.drawImage(QRect(-from, shownSize()), image_);
  } else if (zoom_ == 1) {
    painter.drawImage(QPoint(0, 0), image_, QRect(from, seen));
  } else {
    // Only the pixels that show, each drawn as a whole block.
    const int x0 = from.x() / zoom_;
    const int y0 = from.y() / zoom_;
    const int x1 = std::min(image_.width(), (from.x() + seen.width() + zoom_ - 1) / zoom_);
    const int y1 = std::min(image_.height(), (from.y() + seen.height() + zoom_ - 1) / zoom_);
    const QRect target(x0 * zoom_ - from.x(), y0 * zoom_ - from.y(), (x1 - x0) * zoom_,
                       (y1 - y0) * zoom_);
    painter.drawImage(target, image_, QRect(x0, y0, x1 - x0, y1 - y0));
  }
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
}

void CanvasView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  if (dragging_) {
    scrollBy(drag_from_ - point);
    drag_from_ = point;
  }
  emit hovered(pixelAt(point));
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
  if (event->type() == QEvent::Leave) emit hovered(std::nullopt);
  return QAbstractScrollArea::viewportEvent(event);
}

}  // namespace tramelle
