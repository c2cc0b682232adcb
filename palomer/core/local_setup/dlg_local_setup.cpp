#include "core/local_setup/dlg_local_setup.h"

#include <QPainter>
#include <QPushButton>
#include <QTabWidget>

#include "core/base/test_probe.h"
#include "core/users/operator_context.h"
#include "ui/pub_skin.h"

namespace palomer {

CDlgLocalSetup::CDlgLocalSetup(OperatorContext& op, DeviceDirectory& directory, LocalSetupHost& host,
                               QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(op.GetLangText("IDS_LOCALSETTING"));
  setFixedSize(820, 600);
  tabs_ = new QTabWidget(this);
  tabs_->setObjectName(QString::number(kTabs));
  tabs_->setGeometry(10, 10, 800, 540);
  close_ = new QPushButton(op.GetLangText("IDS_BTN_CLOSE"), this);
  close_->setObjectName(QString::number(kClose));
  close_->setGeometry(720, 560, 90, 28);
  connect(close_, &QPushButton::clicked, this, &QDialog::accept);

  RegisterPages(op, directory, host);
  for (ui::Page* page : registry_.Permitted([&op](int right) { return op.HasRight(right) != 0; })) {
    QWidget* w = page->Create(nullptr);
    pages_.push_back(w);
    tabs_->addTab(w, page->Title());
  }
  if (!pages_.empty()) tabs_->setCurrentIndex(0);
}

CDlgLocalSetup::~CDlgLocalSetup() { DestroyPages(); }

QWidget* CDlgLocalSetup::CurrentPage() const { return tabs_->currentWidget(); }

std::vector<QString> CDlgLocalSetup::TabTitles() const {
  std::vector<QString> out;
  for (int i = 0; i < tabs_->count(); ++i) out.push_back(tabs_->tabText(i));
  return out;
}

void CDlgLocalSetup::DestroyPages() {
  while (tabs_->count() > 0) {
    QWidget* w = tabs_->widget(0);
    tabs_->removeTab(0);
    delete w;
  }
  pages_.clear();
}

void CDlgLocalSetup::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ui::kLabelBackground);
}

void CDlgLocalSetup::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!TestProbeEnabled()) return;
  QString tabs;
  for (const QString& t : TabTitles()) tabs += (tabs.isEmpty() ? QString() : QStringLiteral("|")) + t;
  std::fputs(QStringLiteral("tabs local_setup %1\n").arg(tabs).toUtf8().constData(), stdout);
  ReportShown(QStringLiteral("local_setup"), this, {{"close", close_}, {"tabs", tabs_}});
}

void CDlgLocalSetup::done(int result) {
  // The pages go with the window (the user page saves as it goes).
  DestroyPages();
  QDialog::done(result);
}

}  // namespace palomer
