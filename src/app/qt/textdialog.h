// The modal text window of the matrix and supercell views: one editable,
// unwrapped, scrollable box in a fixed-pitch font, closed only by its close
// box. Its geometry is given in dialog units of that font.
#pragma once

#include <QDialog>

class QCloseEvent;
class QKeyEvent;
class QPlainTextEdit;
class QString;

namespace tramelle {

class TextDialog : public QDialog {
  Q_OBJECT

 public:
  // Placed at the top-left corner of the parent's client area.
  TextDialog(const QString& text, QWidget* parent);

  QPlainTextEdit* textBox() const { return text_box_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void createControls(const QString& text);

  QPlainTextEdit* text_box_ = nullptr;
};

}  // namespace tramelle
