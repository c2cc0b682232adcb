#include "core/ptz/ptz_panel_page.h"

#include "core/ptz/ptz_page.h"
#include "core/ptz/ptz_page_host.h"

namespace palomer {

PtzPanelPage::PtzPanelPage(PtzPageHost& host) : host_(host) {}

QString PtzPanelPage::Title() const { return host_.LangText("IDS_PTZ"); }

QWidget* PtzPanelPage::Create(QWidget* parent) {
  auto* page = new CPagePTZCtrl(1.0, 1.0, parent);
  made_ = page;
  PtzPageHost* host = &host_;
  // Sent, not posted: the press is acted on before the button's own handling.
  QObject::connect(
      page, &CPagePTZCtrl::ptzButtonState, page, [host, page](int id, int state) { host->OnPtzButton(*page, id, state); },
      Qt::DirectConnection);
  return page;
}

}  // namespace palomer
