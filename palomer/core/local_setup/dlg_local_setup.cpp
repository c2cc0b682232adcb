/*
 * Hosts the permitted setup pages in a tab control and guards every way off a page with unsaved
 * changes. The constructor registers the pages, creates those the operator's rights allow and
 * remembers the current one in shown_page_. Tab changes and closing both go through MayLeave,
 * which saves, drops or refuses. Since Qt reports a tab change after it has happened, shown_page_
 * is what tells which page was left.
 */
#include "core/local_setup/dlg_local_setup.h"

#include <QPainter>
#include <QPushButton>
#include <QTabWidget>

#include "test_probe/test_probe.h"
#include "core/local_setup/setup_page_base.h"
#include "core/users/operator_context.h"
#include "ui/message_box.h"
#include "ui/pub_skin.h"

namespace palomer {

CDlgLocalSetup::CDlgLocalSetup(OperatorContext& op, DeviceDirectory& directory, LocalSetupHost& host,
                               QWidget* parent)
    : QDialog(parent), op_(op) {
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
    // Made without a parent; addTab then takes the page into the tab control.
    QWidget* w = page->Create(nullptr);
    pages_.push_back(w);
    tabs_->addTab(w, page->Title());
  }
  if (!pages_.empty()) tabs_->setCurrentIndex(0);
  // Set before the signal is connected, so that adding the first tabs does not count as leaving a
  // page.
  shown_page_ = tabs_->currentWidget();
  connect(tabs_, &QTabWidget::currentChanged, this, &CDlgLocalSetup::OnTabChanged);
}

// Covers a window destroyed without passing through done(); after done() there are no tabs left
// and this does nothing.
CDlgLocalSetup::~CDlgLocalSetup() { DestroyPages(); }

QWidget* CDlgLocalSetup::CurrentPage() const { return tabs_->currentWidget(); }

std::vector<QString> CDlgLocalSetup::TabTitles() const {
  std::vector<QString> out;
  for (int i = 0; i < tabs_->count(); ++i) out.push_back(tabs_->tabText(i));
  return out;
}

void CDlgLocalSetup::DestroyPages() {
  // Taking the tabs away changes the current one: nothing is asked then.
  shown_page_ = nullptr;
  const QSignalBlocker quiet(tabs_);
  while (tabs_->count() > 0) {
    QWidget* w = tabs_->widget(0);
    tabs_->removeTab(0);
    // removeTab only detaches the page, so it has to be deleted here. Index 0 is taken each time
    // because the remaining tabs move down.
    delete w;
  }
  pages_.clear();
}

// Null and pages of another class may be left freely. Any answer but Yes counts as No and drops
// the changes.
bool CDlgLocalSetup::MayLeave(QWidget* page) {
  auto* setup_page = qobject_cast<SetupPageBase*>(page);
  if (!setup_page || !setup_page->HasUnsavedChanges()) return true;
  if (ui::MessageBox(this, op_.GetLangText("IDS_MSGSAVEPATHCHANGES"), windowTitle(), ui::kMbYesNo,
                     ui::kIconQuestion) != ui::kIdYes) {
    setup_page->DropChanges();
    return true;
  }
  return setup_page->SaveChanges();
}

// Going from A to B, the control already shows B. It is put back to A with signals blocked, so
// that this does not run again, and the question is asked. If A must stay, shown_page_ is still A;
// otherwise B is selected silently.
void CDlgLocalSetup::OnTabChanged(int index) {
  QWidget* next = tabs_->widget(index);
  if (next == shown_page_ || !shown_page_) {
    shown_page_ = next;
    return;
  }
  QWidget* left = shown_page_;
  // While asking, the operator still sees the page the changes are on.
  {
    const QSignalBlocker quiet(tabs_);
    tabs_->setCurrentWidget(left);
  }
  if (!MayLeave(left)) return;
  shown_page_ = next;
  const QSignalBlocker quiet(tabs_);
  tabs_->setCurrentWidget(next);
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

// Accepting and rejecting a QDialog both end here, so returning early keeps the window open with
// its pages intact.
void CDlgLocalSetup::done(int result) {
  if (!MayLeave(tabs_->currentWidget())) return;
  // The pages go with the window (the user page saves as it goes).
  DestroyPages();
  QDialog::done(result);
}

}  // namespace palomer
