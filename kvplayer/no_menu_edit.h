// CNoMenuEdit: a one-line edit that ignores the right mouse button and
// offers no context menu.
#pragma once

#include <QLineEdit>

#include "ui/dlg_ctrl_id.h"

class CNoMenuEdit : public QLineEdit, public DlgCtrlId {
  Q_OBJECT

 public:
  explicit CNoMenuEdit(QWidget* parent = nullptr);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
};
