#include "app/qt/helpdialog.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tramelle {
namespace {

// Room for a paragraph of about 80 characters at the first size.
constexpr QSize kFirstSize(640, 480);
// Wide enough for the longest key of the keyboard page.
constexpr int kTabStopChars = 20;

}  // namespace

HelpDialog::HelpDialog(const QString& title, const QString& text, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(title);
  createControls(text);
  resize(kFirstSize);
}

void HelpDialog::createControls(const QString& text) {
  text_box_ = new QPlainTextEdit(this);
  text_box_->setReadOnly(true);
  text_box_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // Keys and their meaning in two columns.
  text_box_->setTabStopDistance(text_box_->fontMetrics().horizontalAdvance(QLatin1Char('x')) *
                                kTabStopChars);
  text_box_->setPlainText(text);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  close_button_ = buttons->button(QDialogButtonBox::Close);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text_box_);
  layout->addWidget(buttons);
  close_button_->setFocus();
}

}  // namespace tramelle
