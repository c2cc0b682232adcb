// CDlgNotice: the notice window. A modeless window with a list of notice
// lines and a close button; the main window makes it when a notice arrives
// and it has none, appends the line and shows it. Closing (the button or
// Escape) destroys the window; the next notice makes a new one.
#pragma once

#include <QDialog>
#include <QListWidget>

#include "ui/dlg_ctrl_id.h"

class CNoticeListCtrl : public QListWidget, public DlgCtrlId {
  Q_OBJECT

 public:
  explicit CNoticeListCtrl(QWidget* parent = nullptr) : QListWidget(parent) {}
};

class CDlgNotice : public QDialog {
  Q_OBJECT

 public:
  enum { kDialogId = 254, kListId = 819, kCloseId = 1 };

  // OK and Cancel (the close button, Escape) destroy the window.
  explicit CDlgNotice(QWidget* parent);
  void AppendLine(const QString& text);
  CNoticeListCtrl* List() const { return list_; }
  QStringList Lines() const;

 private:
  CNoticeListCtrl* list_;
};
