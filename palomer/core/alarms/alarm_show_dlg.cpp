#include "core/alarms/alarm_show_dlg.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QResizeEvent>

#include "ui/ui_texts.h"

CDlgAlarmShow* g_pAlarmShowDlg = nullptr;

namespace {

struct Column {
  const char* key;
  int width;
};
const Column kColumns[CDlgAlarmShow::kColumns] = {
    {"IDS_DEVICEIP", 400}, {"IDS_ALARMTIME", 300}, {"IDS_ALARMCHANNEL", 100}, {"IDS_ALARMTYPEX", 200}};

const QColor kRowText(255, 0, 0);

}  // namespace

CAlarmListCtrl::CAlarmListCtrl(QWidget* parent) : QTableWidget(parent) {
  SetDlgCtrlID(CDlgAlarmShow::kListId);
  setColumnCount(CDlgAlarmShow::kColumns);
  setShowGrid(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  verticalHeader()->hide();
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  horizontalHeader()->setStretchLastSection(false);
  setWordWrap(false);
  QPalette pal = palette();
  pal.setColor(QPalette::Text, kRowText);
  setPalette(pal);
}

CDlgAlarmShow::CDlgAlarmShow(QWidget* owner)
    : QDialog(owner, Qt::Tool), list_(new CAlarmListCtrl(this)) {
  setWindowTitle(QStringLiteral("Alarm"));
  setModal(false);
  for (int c = 0; c < kColumns; ++c) {
    auto* header = new QTableWidgetItem(palomer::ui::UiText(QString::fromLatin1(::kColumns[c].key)));
    header->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    list_->setHorizontalHeaderItem(c, header);
    list_->setColumnWidth(c, ::kColumns[c].width);
  }
  list_->setGeometry(rect());
  hide();
}

void CDlgAlarmShow::InsertAlarm(const QString& device, const QString& time, const QString& channel,
                                const QString& type) {
  list_->insertRow(0);
  const QString texts[kColumns] = {device, time, channel, type};
  for (int c = 0; c < kColumns; ++c) {
    auto* item = new QTableWidgetItem(texts[c]);
    item->setForeground(kRowText);
    item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    list_->setItem(0, c, item);
  }
  if (list_->rowCount() > kRowsKept) list_->setRowCount(kRowsKept);
}

QString CDlgAlarmShow::Text(int row, int column) const {
  const QTableWidgetItem* item = list_->item(row, column);
  return item ? item->text() : QString();
}

void CDlgAlarmShow::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // The list fills the window.
  list_->setGeometry(rect());
}

void CDlgAlarmShow::keyPressEvent(QKeyEvent* event) {
  // Enter does not close the window; Escape hides it.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}
