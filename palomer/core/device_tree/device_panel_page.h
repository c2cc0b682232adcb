// The side panel's first page as its folder makes it: the device page with
// the device tree over the directory's lists, which the directory then
// shows, placed for the screen and hosted by the device page's host (the
// tree's double-clicks, drops and context menu go to it).
#pragma once

#include <QSize>

#include "ui/page_registry.h"

namespace palomer {

class DeviceListDirectory;
class DevicePageHost;

class DevicePanelPage : public ui::Page {
 public:
  DevicePanelPage(DeviceListDirectory& directory, DevicePageHost& host, QSize screen);

  // "IDS_DEVICE" in the operator's language.
  QString Title() const override;
  QWidget* Create(QWidget* parent) override;

 private:
  DeviceListDirectory& directory_;
  DevicePageHost& host_;
  QSize screen_;
};

}  // namespace palomer
