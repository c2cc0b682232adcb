/*
 * A one-line edit that checks typed and composed text for hexadecimal digits and refuses the usual
 * ways of pasting. Each handler either passes its event to QLineEdit or accepts it without acting,
 * which also keeps it from going on to the parent. Only user input is checked: text set from code
 * does not pass through these handlers.
 */
#include "ui/hex_edit.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

CHexEdit::CHexEdit(QWidget* parent) : QLineEdit(parent) {
  // Dropped text would arrive without any key event and so miss the digit check.
  setAcceptDrops(false);
  setDragEnabled(false);
}

bool CHexEdit::IsHexDigit(QChar c) {
  const ushort u = c.unicode();
  return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

void CHexEdit::keyPressEvent(QKeyEvent* event) {
  if (!filter_) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  if (event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut)) {
    event->accept();
    return;
  }
  // These shortcuts can carry a control character as their text, which the digit check below would
  // refuse, so they are let through first.
  if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Undo)) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  // Both keys can also carry a control character, so they too must come before the digit check.
  if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  // Keys that type something type only hexadecimal digits; keys that type
  // nothing (moving, selecting) work as usual.
  for (QChar c : event->text())
    if (!IsHexDigit(c)) {
      event->accept();
      return;
    }
  QLineEdit::keyPressEvent(event);
}

void CHexEdit::inputMethodEvent(QInputMethodEvent* event) {
  // Only committed text is checked, so composing can go on. One wrong character drops the whole
  // commit: "1g" enters nothing.
  for (QChar c : event->commitString())
    if (!IsHexDigit(c)) {
      event->accept();
      return;
    }
  QLineEdit::inputMethodEvent(event);
}

// The edit's own menu without paste and cut.
void CHexEdit::contextMenuEvent(QContextMenuEvent* event) {
  // The menu is shown without waiting for a choice, so it must outlive this call and deletes
  // itself on closing.
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QAction* undoAction = menu->addAction(tr("&Undo"), this, &QLineEdit::undo);
  undoAction->setObjectName(QStringLiteral("edit-undo"));
  undoAction->setEnabled(isUndoAvailable());
  menu->addSeparator();
  QAction* copyAction = menu->addAction(tr("&Copy"), this, &QLineEdit::copy);
  copyAction->setObjectName(QStringLiteral("edit-copy"));
  // Text shown masked can't be copied from the menu.
  copyAction->setEnabled(hasSelectedText() && echoMode() == Normal);
  QAction* deleteAction = menu->addAction(tr("Delete"), this, [this] { del(); });
  deleteAction->setObjectName(QStringLiteral("edit-delete"));
  deleteAction->setEnabled(hasSelectedText() && !isReadOnly());
  menu->addSeparator();
  QAction* all = menu->addAction(tr("Select All"), this, &QLineEdit::selectAll);
  all->setObjectName(QStringLiteral("select-all"));
  all->setEnabled(!text().isEmpty());
  menu->popup(event->globalPos());
}

// The middle button pastes the selection on X11: not here.
void CHexEdit::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::MiddleButton) {
    event->accept();
    return;
  }
  QLineEdit::mousePressEvent(event);
}

// QLineEdit inserts the X11 selection on the release, so stopping the press alone would not
// prevent the paste.
void CHexEdit::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::MiddleButton) {
    event->accept();
    return;
  }
  QLineEdit::mouseReleaseEvent(event);
}
