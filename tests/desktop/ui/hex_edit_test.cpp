// The hexadecimal edit field: what typing, pasting and cutting do.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QMenu>
#include <QTest>

#include "ui/hex_edit.h"
#include "ui_test_support.h"

namespace palomer::ui {
namespace {

// Sends real key, clipboard and input method events to the hexadecimal field and compares its text
// after each step. The steps of the first test form one sequence on a single field: each expected
// text builds on the one before, so a step cannot be moved, added or dropped without adjusting
// those after it. The second test opens the context menu and checks which actions it offers. Both
// fill the clipboard themselves, since it is shared by the whole application.
TEST(CHexEdit, TypingAndEditingKeys) {
  test::Host host;
  CHexEdit edit(&host);
  edit.setGeometry(10, 10, 120, 22);
  edit.show();
  // Valid hex on purpose: a paste that got through would change the text, where letters outside
  // hex might merely be filtered out.
  QApplication::clipboard()->setText(QStringLiteral("ABCD"));
  struct Case {
    const char* what;
    std::function<void()> act;
    const char* text;
  } cases[] = {
      {"digits and letters as typed", [&] { QTest::keyClicks(&edit, QStringLiteral("0aF9")); },
       "0aF9"},
      {"g is dropped", [&] { QTest::keyClicks(&edit, QStringLiteral("g")); }, "0aF9"},
      {"space and punctuation dropped", [&] { QTest::keyClicks(&edit, QStringLiteral(" -:x")); },
       "0aF9"},
      {"f as typed", [&] { QTest::keyClicks(&edit, QStringLiteral("f")); }, "0aF9f"},
      {"Ctrl+V does not paste", [&] { QTest::keySequence(&edit, QKeySequence::Paste); }, "0aF9f"},
      {"Shift+Insert does not paste",
       [&] { QTest::keyClick(&edit, Qt::Key_Insert, Qt::ShiftModifier); }, "0aF9f"},
      {"Backspace", [&] { QTest::keyClick(&edit, Qt::Key_Backspace); }, "0aF9"},
      {"select all and Ctrl+X does not cut",
       [&] {
         // Without a selection there would be nothing to cut, and unchanged text would prove
         // nothing.
         edit.selectAll();
         QTest::keySequence(&edit, QKeySequence::Cut);
       },
       "0aF9"},
      {"Ctrl+C copies",
       [&] {
         edit.selectAll();
         QTest::keySequence(&edit, QKeySequence::Copy);
       },
       "0aF9"},
      {"moving and deleting",
       [&] {
         // Home also drops the selection left by the copy step, so Delete removes just the leading
         // 0 and not the whole text.
         QTest::keyClick(&edit, Qt::Key_Home);
         QTest::keyClick(&edit, Qt::Key_Delete);
       },
       "aF9"},
      {"Ctrl+Z undoes", [&] { QTest::keySequence(&edit, QKeySequence::Undo); }, "0aF9"},
      {"an input method may commit only hex",
       [&] {
         // Puts the cursor behind the last digit without selecting, so the committed "b1" is
         // appended and replaces nothing.
         edit.end(false);
         QInputMethodEvent bad(QString(), {});
         bad.setCommitString(QStringLiteral("zz"));
         QApplication::sendEvent(&edit, &bad);
         QInputMethodEvent good(QString(), {});
         good.setCommitString(QStringLiteral("b1"));
         QApplication::sendEvent(&edit, &good);
       },
       "0aF9b1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.act();
    EXPECT_EQ(edit.text(), QString::fromLatin1(c.text));
  }
  // The copy step replaced the "ABCD" set at the start.
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("0aF9"));
}

TEST(CHexEdit, ContextMenuOffersNoPasteOrCut) {
  test::Host host;
  CHexEdit edit(&host);
  edit.setGeometry(10, 10, 120, 22);
  edit.setText(QStringLiteral("12"));
  // Copy is enabled only while something is selected, which the check on edit-copy relies on.
  edit.selectAll();
  edit.show();
  QApplication::clipboard()->setText(QStringLiteral("34"));
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), edit.mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(&edit, &event);
  QMenu* menu = nullptr;
  // The menu is a window of its own and stays open after the event returns, so it is looked up
  // among the visible top-level widgets.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible()) menu = m;
  ASSERT_NE(menu, nullptr);
  QStringList names;
  for (QAction* a : menu->actions()) {
    // The mnemonic mark can sit inside a word, as in "Cu&t", and would hide it from the search.
    const QString plain = a->text().remove(QLatin1Char('&'));
    EXPECT_FALSE(plain.contains(QStringLiteral("Paste")) || plain.contains(QStringLiteral("Cut")))
        << plain.toStdString();
    if (!a->isSeparator()) names << a->objectName();
    if (a->objectName() == QLatin1String("edit-copy")) {
      EXPECT_TRUE(a->isEnabled());
    }
  }
  // Compares the whole list in order, so an extra action fails as well as a missing one.
  EXPECT_EQ(names, (QStringList{QStringLiteral("edit-undo"), QStringLiteral("edit-copy"),
                                QStringLiteral("edit-delete"), QStringLiteral("select-all")}));
  menu->close();
  test::Settle();
}

}  // namespace
}  // namespace palomer::ui
