// CDlgAlarmShow: the alarm list window. One list (control 1422) of the
// alarms received, newest first: device address, time, channel and alarm
// type, in red on grid lines. The main window creates it once, places it
// along the bottom of the grid, keeps it hidden until the alarm button is
// pressed, and adds a row for every alarm. The list keeps the newest
// kRowsKept alarms; older rows go as new ones come.
#pragma once

#include <QDialog>
#include <QString>
#include <QTableWidget>

#include "ui/dlg_ctrl_id.h"

// The list control of the window.
class CAlarmListCtrl : public QTableWidget, public DlgCtrlId {
  Q_OBJECT

 public:
  explicit CAlarmListCtrl(QWidget* parent = nullptr);
};

class CDlgAlarmShow : public QDialog {
  Q_OBJECT

 public:
  enum { kDialogId = 234, kListId = 1422 };
  static constexpr int kColumns = 4;
  // The alarms the list keeps: a few hours of a busy site, and a bound on
  // what a device that floods alarms can take.
  static constexpr int kRowsKept = 3000;

  // Builds the window (hidden) with `owner` as its owner; the column
  // headers are language texts.
  explicit CDlgAlarmShow(QWidget* owner);

  CAlarmListCtrl* List() const { return list_; }
  // Inserts a row at the top with the four texts; past kRowsKept rows the
  // oldest (bottom) row goes.
  void InsertAlarm(const QString& device, const QString& time, const QString& channel, const QString& type);
  int RowCount() const { return list_->rowCount(); }
  // The text of column `column` of row `row`; empty outside the list.
  QString Text(int row, int column) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  CAlarmListCtrl* list_;
};

// The alarm list window of the main window; null until the main window's
// start-up has created it.
extern CDlgAlarmShow* g_pAlarmShowDlg;
