// The drop-down list of colour presets (list 5002). Every notification the
// core listens to leaves it as one signal carrying the notification code.
#pragma once

#include <QComboBox>

namespace tramelle {

class PresetList : public QComboBox {
  Q_OBJECT

 public:
  // Holds the five presets with item 0 selected; selecting it raises nothing.
  explicit PresetList(QWidget* parent = nullptr);

  void showPopup() override;
  void hidePopup() override;

 signals:
  void notified(int code);

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  bool open_ = false;
};

}  // namespace tramelle
