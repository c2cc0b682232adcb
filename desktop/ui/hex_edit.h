// CHexEdit: an edit field that takes only hexadecimal digits. Typed 0-9, a-f
// and A-F go in as typed; Backspace, copy and undo work; every other
// character is dropped, and so is every paste and cut (keys, context menu,
// middle button, drag and drop).
#pragma once

#include <QLineEdit>

#include "ui/dlg_ctrl_id.h"

class CHexEdit : public QLineEdit, public DlgCtrlId {
  Q_OBJECT

 public:
  explicit CHexEdit(QWidget* parent = nullptr);

  static bool IsHexDigit(QChar c);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool filter_ = true;
};
