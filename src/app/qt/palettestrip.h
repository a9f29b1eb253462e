// The status bar's strip of the chosen palette: a small square of each
// entry's colour, in the palette's order, the entry's index and colour in
// its tooltip. A palette longer than the strip shows a run of its entries
// with an ellipsis at the cut ends; the wheel scrolls the run. Hidden
// without a palette.
#pragma once

#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

#include "matrix/palette.h"

namespace tramelle {

class PaletteStrip : public QWidget {
  Q_OBJECT

 public:
  // The most squares shown at once.
  static constexpr int kMostShown = 32;

  explicit PaletteStrip(QWidget* parent = nullptr);

  void showPalette(const std::optional<Palette>& palette);

  int entryCount() const { return static_cast<int>(entries_.size()); }
  // The first entry shown.
  int firstShown() const { return first_; }
  // The entry whose square holds `point`, or -1.
  int entryAt(QPoint point) const;
  // Where the square of the shown entry `entry` stands.
  QRect squareOf(int entry) const;
  // What the tooltip says at `point`.
  QString toolTipAt(QPoint point) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  int shownCount() const;
  int ellipsisWidth() const;
  void scrollTo(int first);

  std::vector<PaletteEntry> entries_;
  int first_ = 0;
};

}  // namespace tramelle
