// The remote configuration window's page tab control: a caption bar of tabs
// above a page area that holds every page as a hidden child. Disabling the
// control disables both. Changing the tab from the program does not notify;
// a click on a tab does (tabChanged).
#pragma once

#include <QString>
#include <QWidget>

class QTabBar;

namespace palomer::config {

class PageTabs : public QWidget {
  Q_OBJECT

 public:
  explicit PageTabs(QWidget* parent = nullptr);

  // The widget pages live in; they fill it.
  QWidget* PageArea() const { return area_; }
  void InsertItem(int index, const QString& caption);
  void DeleteAllItems();
  int GetItemCount() const;
  QString ItemText(int index) const;
  int GetCurSel() const;
  // Makes `index` current without notifying.
  void SetCurSel(int index);
  QTabBar* Bar() const { return bar_; }

 signals:
  // The operator chose another tab.
  void tabChanged(int index);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QTabBar* bar_;
  QWidget* area_;
};

}  // namespace palomer::config
