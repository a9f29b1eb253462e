// Where the picture lies in the window's view area: the zoom (whole factors
// 1..32, or a whole shrink when a large picture is fitted), the scroll
// position, and the mapping between window points and picture pixels. Holds
// no pixels; the window paints with it.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

class QImage;
class QPainter;

namespace tramelle {

class CanvasView {
 public:
  static constexpr int kMinZoom = 1;
  static constexpr int kMaxZoom = 32;

  // The rectangle of the window that shows the picture.
  void setArea(const QRect& area);
  const QRect& area() const { return area_; }

  // A picture of another size is shown from its top-left corner.
  void setPictureSize(const QSize& size);
  const QSize& pictureSize() const { return picture_; }

  int zoom() const { return zoom_; }
  int shrink() const { return shrink_; }
  bool fitting() const { return fitting_; }
  // The picture's size on screen, in window pixels.
  QSize shownSize() const;
  // Whether the picture is larger than the area along x or y.
  bool overflowsX() const { return shownSize().width() > area_.width(); }
  bool overflowsY() const { return shownSize().height() > area_.height(); }

  // Changes the zoom so that the picture pixel under `anchor` (a window
  // point) stays under it. Ends fitting.
  void zoomTo(int zoom, QPointF anchor);
  void zoomIn(QPointF anchor) { zoomTo(zoom_ * 2 > kMaxZoom ? kMaxZoom : zoom_ * 2, anchor); }
  void zoomOut(QPointF anchor) { zoomTo(zoom_ / 2 < kMinZoom ? kMinZoom : zoom_ / 2, anchor); }
  // The largest whole zoom at which the whole picture fits, or the smallest
  // whole shrink for a picture larger than the area. Fitting follows changes
  // of the area until the next zoom.
  void fit();

  // The scroll position: the window pixels of the shown picture left of and
  // above the area, kept within the picture.
  QPoint scroll() const { return scroll_; }
  void setScroll(QPoint scroll);
  void scrollBy(QPoint delta) { setScroll(scroll_ + delta); }
  QPoint maxScroll() const;

  // The picture pixel shown at window point `point`; empty outside the
  // picture or the area.
  std::optional<QPoint> pixelAt(QPointF point) const;

  // Paints the visible part of `image` (of the picture's size), every pixel
  // a whole block of window pixels, never blended.
  void paint(QPainter& painter, const QImage& image) const;

 private:
  void applyFit();

  QRect area_{10, 10, 400, 400};
  QSize picture_{400, 400};
  int zoom_ = 1;
  int shrink_ = 1;
  bool fitting_ = false;
  QPoint scroll_{0, 0};
};

}  // namespace tramelle
