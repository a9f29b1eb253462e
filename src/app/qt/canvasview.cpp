#include "app/qt/canvasview.h"

#include <QImage>
#include <QPainter>
#include <algorithm>

namespace tramelle {

void CanvasView::setArea(const QRect& area) {
  area_ = area;
  if (fitting_) applyFit();
  setScroll(scroll_);
}

void CanvasView::setPictureSize(const QSize& size) {
  if (size == picture_) return;
  picture_ = size;
  scroll_ = {0, 0};
  if (fitting_) applyFit();
}

QSize CanvasView::shownSize() const {
  return {picture_.width() * zoom_ / shrink_, picture_.height() * zoom_ / shrink_};
}

QPoint CanvasView::maxScroll() const {
  const QSize shown = shownSize();
  return {std::max(0, shown.width() - area_.width()), std::max(0, shown.height() - area_.height())};
}

void CanvasView::setScroll(QPoint scroll) {
  const QPoint most = maxScroll();
  scroll_ = {std::clamp(scroll.x(), 0, most.x()), std::clamp(scroll.y(), 0, most.y())};
}

void CanvasView::zoomTo(int zoom, QPointF anchor) {
  zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
  // The picture point under the anchor, in picture pixels.
  const QPointF inside = anchor - QPointF(area_.topLeft());
  const QPointF picture_point = (inside + QPointF(scroll_)) * shrink_ / zoom_;
  fitting_ = false;
  shrink_ = 1;
  zoom_ = zoom;
  const QPointF shown = picture_point * zoom_ - inside;
  setScroll(shown.toPoint());
}

void CanvasView::fit() {
  fitting_ = true;
  applyFit();
  setScroll({0, 0});
}

void CanvasView::applyFit() {
  const int width = std::max(1, picture_.width());
  const int height = std::max(1, picture_.height());
  const int across = area_.width() / width;
  const int down = area_.height() / height;
  if (across >= 1 && down >= 1) {
    zoom_ = std::clamp(std::min(across, down), kMinZoom, kMaxZoom);
    shrink_ = 1;
    return;
  }
  zoom_ = 1;
  const int area_width = std::max(1, area_.width());
  const int area_height = std::max(1, area_.height());
  shrink_ =
      std::max((width + area_width - 1) / area_width, (height + area_height - 1) / area_height);
}

std::optional<QPoint> CanvasView::pixelAt(QPointF point) const {
  if (!area_.contains(point.toPoint())) return {};
  const QPointF shown = point - QPointF(area_.topLeft()) + QPointF(scroll_);
  const int x = static_cast<int>(shown.x() * shrink_ / zoom_);
  const int y = static_cast<int>(shown.y() * shrink_ / zoom_);
  if (shown.x() < 0 || shown.y() < 0 || x >= picture_.width() || y >= picture_.height()) return {};
  return QPoint(x, y);
}

void CanvasView::paint(QPainter& painter, const QImage& image) const {
  if (image.isNull()) return;
  painter.save();
  painter.setClipRect(area_);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  if (shrink_ > 1) {
    painter.drawImage(QRect(area_.topLeft(), shownSize()), image);
  } else if (zoom_ == 1) {
    painter.drawImage(area_.topLeft(), image, QRect(scroll_, area_.size()));
  } else {
    // Only the pixels that show, each drawn as a whole block.
    const int x0 = scroll_.x() / zoom_;
    const int y0 = scroll_.y() / zoom_;
    const int x1 = std::min(image.width(), (scroll_.x() + area_.width() + zoom_ - 1) / zoom_);
    const int y1 = std::min(image.height(), (scroll_.y() + area_.height() + zoom_ - 1) / zoom_);
    const QRect target(area_.x() + x0 * zoom_ - scroll_.x(), area_.y() + y0 * zoom_ - scroll_.y(),
                       (x1 - x0) * zoom_, (y1 - y0) * zoom_);
    painter.drawImage(target, image, QRect(x0, y0, x1 - x0, y1 - y0));
  }
  painter.restore();
}

}  // namespace tramelle
