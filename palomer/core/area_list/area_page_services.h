// AreaPageServices: the area list page's host as the program answers it.
// The parts that answer live above this folder (the live-view grid, the
// device sessions, the schedule, the live preview), so they come in as
// calls; the restart of the video windows after a load is queued on the
// window's thread and dropped once `context` is gone.
#pragma once

#include <QPointer>
#include <functional>

#include "core/area_list/area_page_host.h"

class QObject;

namespace palomer {

class AreaPageServices : public AreaPageHost {
 public:
  struct Calls {
    std::function<void()> refresh_window_assignments;  // the window-assignment records from the grid
    std::function<void()> end_sessions_of_lists;       // every session ended
    std::function<void()> group_preview;               // the windows restarted, what recorded records again
  };

  AreaPageServices(QObject* context, Calls calls);

  void RefreshWindowAssignments() override;
  void EndSessionsOfLists() override;
  void PostGroupPreview(std::function<void()> done) override;

 private:
  QPointer<QObject> context_;
  Calls calls_;
};

}  // namespace palomer
