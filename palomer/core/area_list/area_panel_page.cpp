#include "core/area_list/area_panel_page.h"

#include "core/area_list/page_area.h"

namespace palomer {

AreaPanelPage::AreaPanelPage(OperatorContext& context, DeviceDirectory& directory, AreaPageHost& host, QSize screen)
    : context_(context), directory_(directory), host_(host), screen_(screen) {}

QString AreaPanelPage::Title() const { return QStringLiteral("Area"); }

QWidget* AreaPanelPage::Create(QWidget* parent) {
  auto* page = new CPageArea(context_, directory_, host_, parent);
  made_ = page;
  page->OnInitDialog(screen_);
  return page;
}

}  // namespace palomer
