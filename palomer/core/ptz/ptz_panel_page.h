// The side panel's third page as its folder makes it: the PTZ page, whose
// pad buttons its host acts on.
#pragma once

#include <QPointer>

#include "ui/page_registry.h"

class CPagePTZCtrl;

namespace palomer {

class PtzPageHost;

class PtzPanelPage : public ui::Page {
 public:
  explicit PtzPanelPage(PtzPageHost& host);

  // "IDS_PTZ" in the operator's language.
  QString Title() const override;
  QWidget* Create(QWidget* parent) override;
  // The page Create made; null before and once it is gone.
  CPagePTZCtrl* Made() const { return made_; }

 private:
  PtzPageHost& host_;
  QPointer<CPagePTZCtrl> made_;
};

}  // namespace palomer
