/*
 * Shows a status as a warning box titled like the parent's top-level window, or with an empty
 * title without a parent, and blocks until it is closed.
 */
#include "app/qt/problembox.h"

#include <QMessageBox>
#include <QString>
#include <QWidget>

#include "base/status.h"

namespace tramelle {

void ShowProblem(QWidget* parent, const Status& status) {
  const QString title = parent != nullptr ? parent->window()->windowTitle() : QString();
  QMessageBox box(QMessageBox::Warning, title, QString::fromStdString(status.english()),
                  QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace tramelle
