#include "no_menu_edit.h"

#include <QContextMenuEvent>
#include <QMouseEvent>

CNoMenuEdit::CNoMenuEdit(QWidget* parent) : QLineEdit(parent) { setContextMenuPolicy(Qt::PreventContextMenu); }

void CNoMenuEdit::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    event->accept();
    return;
  }
  QLineEdit::mousePressEvent(event);
}

void CNoMenuEdit::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    event->accept();
    return;
  }
  QLineEdit::mouseReleaseEvent(event);
}

void CNoMenuEdit::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }
