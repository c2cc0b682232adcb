#include "config/page_tabs.h"

#include <QResizeEvent>
#include <QSignalBlocker>
#include <QTabBar>

namespace palomer::config {

PageTabs::PageTabs(QWidget* parent) : QWidget(parent), bar_(new QTabBar(this)), area_(new QWidget(this)) {
  bar_->setExpanding(false);
  bar_->setUsesScrollButtons(true);
  bar_->setDrawBase(true);
  connect(bar_, &QTabBar::currentChanged, this, [this](int index) {
    if (index >= 0) emit tabChanged(index);
  });
}

void PageTabs::InsertItem(int index, const QString& caption) {
  const QSignalBlocker quiet(bar_);
  bar_->insertTab(index, caption);
}

void PageTabs::DeleteAllItems() {
  const QSignalBlocker quiet(bar_);
  while (bar_->count() > 0) bar_->removeTab(bar_->count() - 1);
}

int PageTabs::GetItemCount() const { return bar_->count(); }
QString PageTabs::ItemText(int index) const { return bar_->tabText(index); }
int PageTabs::GetCurSel() const { return bar_->currentIndex(); }

void PageTabs::SetCurSel(int index) {
  const QSignalBlocker quiet(bar_);
  bar_->setCurrentIndex(index);
}

void PageTabs::resizeEvent(QResizeEvent* event) {
  const int bar_height = bar_->sizeHint().height();
  bar_->setGeometry(0, 0, width(), bar_height);
  area_->setGeometry(0, bar_height, width(), std::max(0, height() - bar_height));
  for (QObject* child : area_->children())
    if (auto* page = qobject_cast<QWidget*>(child)) page->setGeometry(area_->rect());
  QWidget::resizeEvent(event);
}

}  // namespace palomer::config
