// The side panel's second page as its folder makes it: the area list page
// (saved configurations, the hidden group tree) over the device directory,
// placed for the screen and hosted by the area page's host.
#pragma once

#include <QPointer>
#include <QSize>

#include "ui/page_registry.h"

class CPageArea;

namespace palomer {

class AreaPageHost;
class DeviceDirectory;
class OperatorContext;

class AreaPanelPage : public ui::Page {
 public:
  AreaPanelPage(OperatorContext& context, DeviceDirectory& directory, AreaPageHost& host, QSize screen);

  QString Title() const override;
  QWidget* Create(QWidget* parent) override;
  // The page Create made; null before and once it is gone.
  CPageArea* Made() const { return made_; }

 private:
  OperatorContext& context_;
  DeviceDirectory& directory_;
  AreaPageHost& host_;
  QSize screen_;
  QPointer<CPageArea> made_;
};

}  // namespace palomer
