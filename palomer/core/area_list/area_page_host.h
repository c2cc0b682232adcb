// What the area list page asks of the window that hosts it, beyond the
// operator's context and the device directory: the window assignment as the
// video windows show it now, the end of the sessions of lists a load replaces,
// and the restart of the video windows with a loaded assignment.
// AreaPageServices (area_page_services.h) implements it; page tests use a
// small fake.
#pragma once

#include <functional>

namespace palomer {

class AreaPageHost {
 public:
  virtual ~AreaPageHost() = default;

  // Brings the lists' 64 window-assignment records up to what the video
  // windows show (index, channel key or -1, title).
  virtual void RefreshWindowAssignments() = 0;
  // Before the lists are replaced: ends every session of the current lists
  // the way a disconnect ends it (recordings finished, windows emptied,
  // logins closed). Schedule recording keeps running, and what was recorded
  // records again once the loaded windows have started.
  virtual void EndSessionsOfLists() = 0;
  // After the lists were replaced: queues the restart of the video windows
  // with the loaded assignment; `done` runs once that has been handled.
  virtual void PostGroupPreview(std::function<void()> done) = 0;
};

}  // namespace palomer
