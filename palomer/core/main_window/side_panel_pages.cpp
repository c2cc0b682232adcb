// The pages of the main window's side panel, in the order of the tab strip's
// buttons: the device tree, the area (user group) page and the PTZ page.
#include "core/main_window/main_window.h"

#include <QWidget>

#include "core/area_list/page_area.h"
#include "core/device_tree/page_device.h"
#include "core/ptz/ptz_page.h"

class CBrenvikDlg::DevicePanelPage : public palomer::ui::Page {
 public:
  explicit DevicePanelPage(CBrenvikDlg& dlg) : dlg_(dlg) {}
  QString Title() const override { return dlg_.GetLangText("IDS_DEVICE"); }
  QWidget* Create(QWidget* parent) override { return dlg_.CreateDevicePage(parent); }

 private:
  CBrenvikDlg& dlg_;
};

// The saved configurations (and the user groups' tree, hidden).
class CBrenvikDlg::AreaPanelPage : public palomer::ui::Page {
 public:
  explicit AreaPanelPage(CBrenvikDlg& dlg) : dlg_(dlg) {}
  QString Title() const override { return QStringLiteral("Area"); }
  QWidget* Create(QWidget* parent) override { return dlg_.CreateAreaPage(parent); }

 private:
  CBrenvikDlg& dlg_;
};

class CBrenvikDlg::PtzPanelPage : public palomer::ui::Page {
 public:
  explicit PtzPanelPage(CBrenvikDlg& dlg) : dlg_(dlg) {}
  QString Title() const override { return dlg_.GetLangText("IDS_PTZ"); }
  QWidget* Create(QWidget* parent) override { return dlg_.CreatePtzPage(parent); }

 private:
  CBrenvikDlg& dlg_;
};

void CBrenvikDlg::RegisterSidePanelPages() {
  side_pages_.Register(std::make_unique<DevicePanelPage>(*this));
  side_pages_.Register(std::make_unique<AreaPanelPage>(*this));
  side_pages_.Register(std::make_unique<PtzPanelPage>(*this));
}
