// A one-line label that never asks for more width than it is given: a text
// too long for it is cut with an ellipsis, and the whole text is its
// tooltip.
#pragma once

#include <QLabel>
#include <QString>

namespace tramelle {

class ElidedLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ElidedLabel(QWidget* parent = nullptr);

  // The whole text; the label shows as much of it as fits.
  void setFullText(const QString& text);
  QString fullText() const { return text(); }

  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace tramelle
