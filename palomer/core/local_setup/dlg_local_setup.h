// CDlgLocalSetup: the modal local setup window. Its tab control holds the
// pages the operator may see, in this order: paths (right 0x40), record
// schedule (0x80), user management (0x100) and alarm polling (0x100 or
// 0x200). The pages register with the window's page registry
// (local_setup_pages.cpp); the window makes the permitted ones and shows the
// first. Leaving a page that holds unsaved changes (another tab, or closing
// the window) asks whether to save them: Yes saves (a page that cannot save
// stays open), No goes back to the saved values. Closing the window
// destroys the pages (the user page writes its users back then).
#pragma once

#include <QDialog>
#include <vector>

#include "ui/page_registry.h"

class QPushButton;
class QTabWidget;

namespace palomer {

class DeviceDirectory;
class LocalSetupHost;
class OperatorContext;

class CDlgLocalSetup : public QDialog {
  Q_OBJECT

 public:
  enum Id { kTemplate = 305, kTabs = 1428, kClose = 1 };

  CDlgLocalSetup(OperatorContext& op, DeviceDirectory& directory, LocalSetupHost& host, QWidget* parent = nullptr);
  ~CDlgLocalSetup() override;

  QTabWidget* Tabs() const { return tabs_; }
  QPushButton* CloseButton() const { return close_; }
  // The page of the selected tab (null without tabs).
  QWidget* CurrentPage() const;
  // The tab titles in order.
  std::vector<QString> TabTitles() const;
  // The page of the given class, if the operator sees it.
  template <class T>
  T* FindPage() const {
    for (QWidget* w : pages_)
      if (auto* p = qobject_cast<T*>(w)) return p;
    return nullptr;
  }
  // Destroys the pages now (as closing does); the window stays.
  void DestroyPages();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

 private:
  void RegisterPages(OperatorContext& op, DeviceDirectory& directory, LocalSetupHost& host);
  // Asks about the unsaved changes of `page`, if it holds any; false when
  // the operator should stay on it (they could not be saved).
  bool MayLeave(QWidget* page);
  void OnTabChanged(int index);

  ui::PageRegistry registry_;
  QTabWidget* tabs_ = nullptr;
  QPushButton* close_ = nullptr;
  std::vector<QWidget*> pages_;
  OperatorContext& op_;
  QWidget* shown_page_ = nullptr;  // the page the operator was on
};

}  // namespace palomer
