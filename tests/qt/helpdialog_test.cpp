// The Help pages: text that wraps to a window that grows, and the two ways
// out, Escape and Close.
#include "app/qt/helpdialog.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "app/qt/studiowindow.h"
#include "window_fixture.h"

namespace tramelle {
namespace {

TEST(HelpDialog, EveryPageWrapsGrowsAndClosesByEscapeOrClose) {
  StudioWindow studio;
  const WindowActions& a = studio.windowActions();
  // One page and one line to look for in it. The methods page appears twice in the table so that
  // two of its entries are checked, and the actions belong to the window, which outlives the
  // table.
  struct Case {
    QAction* action;
    const char* title;
    QString holds;  // a line the page must carry
  };
  const Case cases[] = {
      {a.methods_help, "Methods explained",
       QStringLiteral("Bayer — ディザリング  (tramelle-cli --press ordered)")},
      {a.methods_help, "Methods explained", QStringLiteral("Floyd–Steinberg")},
      {a.keyboard_help, "Keyboard shortcuts", QStringLiteral("Ctrl+L\tThe lens")},
      {a.about, "About Tramelle", QStringLiteral("Tramelle ")},
  };
  for (const Case& c : cases) {
    // Each page is opened twice, once for each way out, because a single run can be closed only
    // once.
    for (const bool by_escape : {true, false}) {
      SCOPED_TRACE(std::string(c.title) + (by_escape ? " escape" : " close"));
      // Starts false, so a callback that stops early at its assertion, or never runs, makes the
      // check at the end fail.
      bool closed = false;
      const bool opened = qt_test::WhileModal(
          [&] { c.action->trigger(); },
          [&](QWidget& modal) {
            auto* dialog = qobject_cast<HelpDialog*>(&modal);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), c.title);
            QPlainTextEdit* text = dialog->textBox();
            EXPECT_TRUE(text->toPlainText().contains(c.holds)) << text->toPlainText().toStdString();
            EXPECT_EQ(text->lineWrapMode(), QPlainTextEdit::WidgetWidth);
            EXPECT_EQ(text->horizontalScrollBar()->maximum(), 0);  // nothing is cut off at the side
            // The width is taken before the resize so that the growth can be compared without
            // knowing the margins around the text.
            const int width = text->width();
            dialog->resize(dialog->size() + QSize(200, 100));
            // The layout reacts to the resize through the event loop, so the text box may still
            // report its old width until the events are processed.
            QCoreApplication::processEvents();
            // The dialog grew by 200 pixels and the text box must take all of them; a box of fixed
            // width would fail here.
            EXPECT_EQ(text->width(), width + 200);
            if (by_escape) {
              QTest::keyClick(dialog, Qt::Key_Escape);
            } else {
              QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
            }
            // Read inside the callback, right after the key or click, so the answer shows what
            // that input did and not what happened once the modal run was over.
            closed = !dialog->isVisible();
          });
      EXPECT_TRUE(opened);
      EXPECT_TRUE(closed);
    }
  }
}

}  // namespace
}  // namespace tramelle
