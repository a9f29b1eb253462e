// The canvas as a view: a picture shown at a whole zoom (1..32) or, fitted
// when it is larger than the view, at a whole shrink; scroll bars where it
// overflows; panning by a left drag, the wheel and the bars; Ctrl and the
// wheel zoom about the pointer. Every picture pixel becomes a whole block of
// device pixels, never a blend, and at 1:1 the picture is copied unscaled.
//
// The view holds a copy of the picture it shows and no other state of the
// program. A right press is left to the widget below it, which clears the
// canvas; the view takes no keyboard focus while the lens is off.
//
// The lens, off at first, draws at a zoom of kLensZoom and more the grid of
// pixels and of the tile the thresholds repeat in over the picture, writes
// each pixel's threshold in its cell and outlines the cell under the pointer
// and the cell of a pixel cursor. While it is on the view takes the focus
// by a click, and the arrow keys move the cursor a pixel (with Shift, a
// tile), the view scrolling to keep it in sight.
#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <functional>
#include <optional>

#include "app/qt/zoomedimage.h"

namespace tramelle {

class CanvasView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  static constexpr int kMinZoom = 1;
  static constexpr int kMaxZoom = 32;
  static constexpr int kLensZoom = 16;

  struct Lens {
    QSize tile{1, 1};  // the grid the thresholds repeat in
    // The threshold of a picture pixel, empty where none decided it.
    std::function<std::optional<int>(QPoint)> threshold;
  };

  explicit CanvasView(QWidget* parent = nullptr);

  // Shows `image`. A picture of another size than the last one is shown
  // from its top-left corner; one of the same size keeps zoom and scroll.
  void setImage(const QImage& image);
  const QSize& pictureSize() const { return picture_; }

  // Places the view at `rect` of its parent and lays out its bars at once,
  // shown or not.
  void setArea(const QRect& rect);
  // The rectangle of the parent that shows the picture: the view less its
  // scroll bars.
  QRect area() const;

  int zoom() const { return zoom_; }
  int shrink() const { return shrink_; }
  bool fitting() const { return fitting_; }
  // "2x", "1/3", with " (fit)" while fitting.
  QString zoomText() const;

  // Changes the zoom so that the picture pixel under `anchor` (a point of
  // the viewport) stays under it; ends fitting. Without an anchor, about
  // the middle of the view.
  void zoomTo(int zoom, QPointF anchor);
  void zoomTo(int zoom);
  // Doubles the zoom, or from a shrink goes to 1:1.
  void zoomIn();
  void zoomOut();
  // 1:1, the pixel at the view's top-left corner kept there.
  void actualSize();
  // The largest whole zoom at which the whole picture fits, or the smallest
  // whole shrink for a picture larger than the view. Fitting follows
  // changes of the view's size until the next zoom.
  void fit();

  // The viewport pixels of the shown picture left of and above the view.
  QPoint scroll() const;
  void scrollBy(QPoint delta);

  // The picture pixel shown at viewport point `point`; empty off the
  // picture.
  std::optional<QPoint> pixelAt(QPointF point) const;
  // The viewport rectangle that shows picture pixel `pixel`.
  QRect cellRect(QPoint pixel) const;

  // Turns the lens on with `lens`, or off with an empty one; the cursor
  // stays where it was, within the picture.
  void setLens(std::optional<Lens> lens);
  bool lensOn() const { return lens_.has_value(); }
  const std::optional<Lens>& lens() const { return lens_; }
  // Whether the lens is on and the zoom large enough for it to draw.
  bool lensShows() const;
  QSize lensTile() const { return lens_ ? lens_->tile : QSize(1, 1); }
  QPoint pixelCursor() const { return cursor_; }
  // Moves the cursor to `pixel`, kept within the picture, and scrolls it
  // into sight.
  void setPixelCursor(QPoint pixel);

 signals:
  // The zoom or fitting changed.
  void zoomChanged();
  // The pointer moved over the viewport: the picture pixel under it, or
  // none off the picture and once it leaves.
  void hovered(std::optional<QPoint> pixel);
  // The lens's pixel cursor moved to `pixel`.
  void pixelCursorMoved(QPoint pixel);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Draws the part of the picture that shows; returns the viewport
  // rectangle it covers.
  QRect paintPicture(QPainter& painter);
  void paintLens(QPainter& painter);
  QSize shownSize() const;
  void applyFit(QSize room);
  void layoutBars();
  void setScroll(QPoint scroll);

  QImage image_;
  ZoomedImage zoomed_;  // the part of image_ that shows, at the zoom
  QSize picture_{0, 0};
  int zoom_ = 1;
  int shrink_ = 1;
  bool fitting_ = false;
  QSize laid_out_for_;  // the room the bars were last laid out in
  bool dragging_ = false;
  QPoint drag_from_;
  std::optional<Lens> lens_;
  QPoint cursor_{0, 0};
  std::optional<QPoint> hovered_;
};

}  // namespace tramelle
