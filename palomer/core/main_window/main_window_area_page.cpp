// The area list page as the main window hosts it: the window assignment
// taken from the video windows when a configuration is saved, the sessions
// of the lists a load replaces ended first, and the video windows restarted
// with the loaded assignment by a queued group preview. The schedule keeps
// running across a load, and what was recorded goes on recording in the
// new sessions (SessionCarry).
#include "core/area_list/area_page_services.h"
#include "core/area_list/page_area.h"
#include "core/live_view/session_carry.h"
#include "core/main_window/main_window.h"
#include "core/schedule/schedule_recording.h"

CPageArea* CBrenvikDlg::CreateAreaPage(QWidget* parent) {
  session_carry_ = std::make_unique<palomer::SessionCarry>();
  area_host_ = std::make_unique<palomer::AreaPageServices>(
      this, palomer::AreaPageServices::Calls{[this] { grid_->SaveWindowAssignments(); }, [this] { EndSessionsOfLists(); },
                                             [this] {
                                               preview_->OnGroupPreview();
                                               session_carry_->Resume(*grid_, *directory_, *sessions_, schedule_->Channels());
                                             }});
  area_page_ = new CPageArea(*this, *directory_, *area_host_, parent);
  area_page_->OnInitDialog(QSize(screen_width_, screen_height_));
  return area_page_;
}

void CBrenvikDlg::EndSessionsOfLists() {
  session_carry_->Take(*grid_, *directory_);
  for (auto& d : lists_.devices)
    if (d && d->session) sessions_->DisconnectDeviceEntry(*d);
  // Windows that still name a channel of the old lists let it go.
  grid_->CloseEveryWindow();
}
