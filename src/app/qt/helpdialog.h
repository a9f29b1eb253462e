// A Help page: plain text that wraps to the window's width in a window that
// can be resized, closed by Escape or its Close button.
#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;
class QString;

namespace tramelle {

class HelpDialog : public QDialog {
  Q_OBJECT

 public:
  HelpDialog(const QString& title, const QString& text, QWidget* parent);

  QPlainTextEdit* textBox() const { return text_box_; }
  QPushButton* closeButton() const { return close_button_; }

 private:
  void createControls(const QString& text);

  QPlainTextEdit* text_box_ = nullptr;
  QPushButton* close_button_ = nullptr;
};

}  // namespace tramelle
