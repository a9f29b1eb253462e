#include "app/qt/textdialog.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QRect>

namespace tramelle {
namespace {

constexpr int kFontPoints = 10;
constexpr QSize kDialogUnits(320, 280);
constexpr QRect kTextBoxUnits(10, 10, 300, 250);

QFont DialogFont() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  font.setPointSize(kFontPoints);
  return font;
}

// The mean advance of the 52 Latin letters, rounded.
int AverageCharWidth(const QFontMetrics& metrics) {
  const int letters = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return (letters / 26 + 1) / 2;
}

// Dialog units of a font: across, a quarter of its average character width;
// down, an eighth of its height. Pixels are rounded to the nearest.
class DialogUnits {
 public:
  explicit DialogUnits(const QFontMetrics& metrics)
      : base_x_(AverageCharWidth(metrics)), base_y_(metrics.height()) {}

  int x(int units) const { return (units * base_x_ + 2) / 4; }
  int y(int units) const { return (units * base_y_ + 4) / 8; }
  QSize size(QSize units) const { return {x(units.width()), y(units.height())}; }
  QRect rect(QRect units) const {
    return {x(units.x()), y(units.y()), x(units.width()), y(units.height())};
  }

 private:
  int base_x_;
  int base_y_;
};

bool IsEnterKey(const QKeyEvent& key) {
  return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

}  // namespace

TextDialog::TextDialog(const QString& text, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  createControls(text);
}

void TextDialog::createControls(const QString& text) {
  setWindowTitle(QStringLiteral("ディザ行列(Dither Matrix)"));
  setWindowModality(Qt::ApplicationModal);
  setFont(DialogFont());
  const DialogUnits units{QFontMetrics(font())};
  setFixedSize(units.size(kDialogUnits));
  if (parentWidget() != nullptr) move(parentWidget()->mapToGlobal(QPoint(0, 0)));

  text_box_ = new QPlainTextEdit(this);
  text_box_->setGeometry(units.rect(kTextBoxUnits));
  text_box_->setLineWrapMode(QPlainTextEdit::NoWrap);
  text_box_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  text_box_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  text_box_->setPlainText(text);  // CR LF pairs become line breaks
  text_box_->installEventFilter(this);
  text_box_->setFocus();
}

// The close box is the only way out.
void TextDialog::closeEvent(QCloseEvent* event) {
  done(QDialog::Accepted);
  event->accept();
}

void TextDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() != Qt::Key_Escape) QDialog::keyPressEvent(event);
}

// Enter in the box neither breaks the line nor closes the window.
bool TextDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == text_box_ && event->type() == QEvent::KeyPress &&
      IsEnterKey(*static_cast<QKeyEvent*>(event)))
    return true;
  return QDialog::eventFilter(watched, event);
}

}  // namespace tramelle
