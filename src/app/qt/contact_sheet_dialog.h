// Compare all methods: the contact sheet in a scrollable window, where a
// click on a method's cell picks it.
//
// The window is given a finished sheet (MakeContactSheet) and shows it at
// one sheet pixel per logical pixel. A click inside a cell emits
// methodPicked with the cell's command id and closes the window as
// accepted; a click between cells does nothing. The caller runs the picked
// command.
#pragma once

#include <QDialog>
#include <QPoint>
#include <QString>

#include "app/contact_sheet.h"

class QLabel;
class QObject;
class QEvent;
class QScrollArea;

namespace tramelle {

class ContactSheetDialog : public QDialog {
  Q_OBJECT

 public:
  ContactSheetDialog(ContactSheet sheet, QWidget* parent);

  const ContactSheet& sheet() const { return sheet_; }
  QScrollArea* scrollArea() const { return scroll_area_; }
  // The widget that shows the sheet, inside the scroll area.
  QLabel* sheetView() const { return sheet_view_; }
  // The command of the last click on a cell, 0 before any.
  int pickedCommand() const { return picked_; }
  // The tooltip at sheet point `at`: the cell's method named as the
  // literature does, with its score or refusal.
  QString cellToolTip(QPoint at) const;

 signals:
  void methodPicked(int command_id);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void createControls();

  ContactSheet sheet_;
  QScrollArea* scroll_area_ = nullptr;
  QLabel* sheet_view_ = nullptr;
  int picked_ = 0;
};

}  // namespace tramelle
