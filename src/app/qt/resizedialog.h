// Image > Resize...: the command line's --resize WxH with --fit and
// --background, and --scale N, as a dialog.
//
// Width and height are whole numbers of pixels, either left empty to follow
// the picture's aspect ratio; the fit is contain, cover or stretch; the
// background (what contain pads with) is a colour name or #RRGGBB; the scale
// enlarges the canvas by a whole factor after it is rendered again. The
// dialog says the size the picture will have as the fields change. OK is
// refused, with the reason beside it, while a field holds something the
// command line would refuse.
#pragma once

#include <QDialog>
#include <optional>

#include "surface/resize.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace tramelle {

class ResizeDialog : public QDialog {
  Q_OBJECT

 public:
  // `read` is the size of the picture as read and `source` its size now,
  // `current` the resize it has, if any, whose fields the dialog starts with.
  ResizeDialog(PixelSize read, PixelSize source, const std::optional<ResizeRequest>& current,
               QWidget* parent);

  // The resize asked for; none while both sides are empty, which leaves the
  // picture's size as it is.
  std::optional<ResizeRequest> request() const;
  int scale() const;
  // Why the fields cannot be taken as they are; empty when they can.
  QString problem() const;

  QLineEdit* widthEdit() const { return width_; }
  QLineEdit* heightEdit() const { return height_; }
  QComboBox* fitBox() const { return fit_; }
  QLineEdit* backgroundEdit() const { return background_; }
  QSpinBox* scaleBox() const { return scale_; }
  // The size the picture will have, or the problem.
  QString outcome() const;

  void accept() override;

 private:
  void chooseBackground();
  void showOutcome();
  PixelSize pictureSize() const;

  PixelSize read_;
  PixelSize source_;
  QLineEdit* width_ = nullptr;
  QLineEdit* height_ = nullptr;
  QComboBox* fit_ = nullptr;
  QLineEdit* background_ = nullptr;
  QSpinBox* scale_ = nullptr;
  QLabel* outcome_ = nullptr;
};

}  // namespace tramelle
