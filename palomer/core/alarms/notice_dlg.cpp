#include "core/alarms/notice_dlg.h"

#include <QPushButton>
#include <QVBoxLayout>

CDlgNotice::CDlgNotice(QWidget* parent) : QDialog(parent), list_(new CNoticeListCtrl(this)) {
  setWindowTitle(QStringLiteral("NOTICE"));
  setModal(false);
  setAttribute(Qt::WA_DeleteOnClose);
  list_->SetDlgCtrlID(kListId);
  auto* close = new QPushButton(QStringLiteral("CLOSE"), this);
  close->setObjectName(QStringLiteral("1"));
  close->setDefault(true);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_);
  layout->addWidget(close, 0, Qt::AlignHCenter);
  resize(360, 220);
}

void CDlgNotice::AppendLine(const QString& text) {
  list_->addItem(text);
  list_->scrollToBottom();
}

QStringList CDlgNotice::Lines() const {
  QStringList out;
  for (int i = 0; i < list_->count(); ++i) out << list_->item(i)->text();
  return out;
}
