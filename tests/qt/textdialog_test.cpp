// The modal text window: its size in dialog units, its text box and the
// ways it does and does not close.
#include "app/qt/textdialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

#include "app/control_ids.h"
#include "app/program.h"
#include "window_fixture.h"

namespace tramelle {
namespace {

using qt_test::Control;
using qt_test::PaintedCanvas;
using qt_test::ShowsSurface;
using qt_test::WhileModal;

// Three lines as the matrix view writes them, and one far wider than the box.
const QString kText = QStringLiteral("       0       8       4\r\n       3       6       1\r\n") +
                      QString(600, QChar('7')) + QStringLiteral("\r\n");

// A dialog unit is a quarter of the font's character width across and an
// eighth of its height down, so 320 x 280 units are 80 columns by 35 lines
// of the fixed-pitch font.
TEST(TextDialog, SizedInDialogUnitsOfATenPointFixedPitchFont) {
  ClassicPanel window;
  TextDialog dialog(kText, &window);
  EXPECT_EQ(QFontInfo(dialog.font()).pointSize(), 10);
  const QFontMetrics metrics(dialog.font());
  for (QChar c : QStringLiteral("0123456789 -i"))
    EXPECT_EQ(metrics.horizontalAdvance(c), metrics.horizontalAdvance(QChar('M'))) << "fixed pitch";
  const double column = metrics.horizontalAdvance(QChar('M'));
  const double line = metrics.height();
  EXPECT_NEAR(dialog.width(), 80 * column, 1);
  EXPECT_NEAR(dialog.height(), 35 * line, 1);
  EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << "no resizing frame";

  const QRect box = dialog.textBox()->geometry();
  EXPECT_NEAR(box.x(), 2.5 * column, 1);
  EXPECT_NEAR(box.y(), 1.25 * line, 1);
  EXPECT_NEAR(box.width(), 75 * column, 1);
  EXPECT_NEAR(box.height(), 31.25 * line, 1);

  EXPECT_EQ(dialog.windowTitle(), "ディザ行列(Dither Matrix)");
  EXPECT_TRUE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(dialog.pos(), window.mapToGlobal(QPoint(0, 0)));
}

TEST(TextDialog, HoldsTheTextUnwrappedAndEditable) {
  ClassicPanel window;
  TextDialog dialog(kText, &window);
  dialog.show();
  QPlainTextEdit& box = *dialog.textBox();
  EXPECT_EQ(box.toPlainText(), QString(kText).replace("\r\n", "\n"));
  EXPECT_EQ(box.blockCount(), 4) << "each CR LF one line break";
  EXPECT_FALSE(box.isReadOnly());
  EXPECT_EQ(box.lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_EQ(box.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(box.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_GT(box.horizontalScrollBar()->maximum(), 0) << "the long line scrolls, not wraps";
  EXPECT_EQ(box.font(), dialog.font());
}

TEST(TextDialog, ModalWithFocusInTheBoxAndDeafToEscapeAndEnter) {
  ClassicPanel window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  const bool opened =
      WhileModal([&] { window.ShowDialogText(kText.toStdU16String()); },
                 [&](QWidget& modal) {
                   auto* dialog = qobject_cast<TextDialog*>(&modal);
                   ASSERT_NE(dialog, nullptr);
                   EXPECT_TRUE(dialog->isModal());
                   EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
                   // The box holds the dialog's focus, so it has the keyboard once the
                   // dialog is the active window.
                   EXPECT_EQ(dialog->focusWidget(), dialog->textBox());
                   dialog->activateWindow();
                   QCoreApplication::processEvents();
                   EXPECT_EQ(QApplication::focusWidget(), dialog->textBox());

                   const QString before = dialog->textBox()->toPlainText();
                   for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
                     QTest::keyClick(dialog->textBox(), key);
                     EXPECT_TRUE(dialog->isVisible()) << "closed by key " << key;
                   }
                   EXPECT_EQ(dialog->textBox()->toPlainText(), before);
                 });
  ASSERT_TRUE(opened);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the close box ends it";
}

// A real click on the window's button while the dialog is open does nothing;
// the same click with the dialog closed shows the picture.
TEST(TextDialog, TheWindowTakesNoInputMeanwhile) {
  ClassicPanel window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const QPoint button = qt_test::FindControl(window, kShowSourceCommand)->geometry().center();
  const bool opened = WhileModal(
      [&] { window.ShowDialogText(u"x"); },
      [&](QWidget&) { QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, button); });
  ASSERT_TRUE(opened);
  EXPECT_TRUE(ShowsSurface(PaintedCanvas(window), Surface(400, 400)));

  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, button);
  EXPECT_TRUE(ShowsSurface(PaintedCanvas(window), window.program().SourceSurface));
}

}  // namespace
}  // namespace tramelle
