/*
 * Keeps recordings going across a change of configuration. Take fills `recorded_` and `connected_`
 * before the sessions end; Resume uses `connected_` to reconnect scheduled devices and `recorded_`
 * to build the list of windows waiting to record. TryPending works that list off, called once by
 * Resume and then by the timer until nothing waits. Devices and channels are matched by value,
 * since the entries and sessions noted earlier have been replaced.
 */
#include "core/live_view/session_carry.h"

#include <algorithm>
#include <cstring>

#include "base_services/le_bytes.h"
#include "core/device_tree/device_directory.h"
#include "core/device_tree/device_list_file.h"
#include "core/device_tree/device_records.h"
#include "core/device_tree/session_connector.h"
#include "core/live_view/dlg_video_output.h"
#include "core/live_view/live_view_grid.h"

namespace palomer {

SessionCarry::SessionCarry() {
  retry_.setInterval(kRetryMs);
  QObject::connect(&retry_, &QTimer::timeout, [this] { TryPending(); });
}

SessionCarry::DeviceKey SessionCarry::KeyOf(const _devInfo& device) {
  return {device.kind, le::Text(device.address), device.media_port, device.command_port};
}

SessionCarry::Recorded SessionCarry::ShownIn(const CDlgVideoOutput& window) {
  const DeviceSession* session = window.Session();
  if (!session) return {};
  const SessionIdentity who = session->Identity();
  return {session->Kind(), who.address, who.port, window.GetChannel()};
}

// Also stops the timer and drops the waiting windows, so a retry left over from an earlier Resume
// cannot start a recording between this call and the next Resume.
void SessionCarry::Take(const LiveViewGrid& grid, DeviceDirectory& directory) {
  recorded_.clear();
  connected_.clear();
  pending_.clear();
  retry_.stop();
  for (int i = 0; i < kVideoWindowCount; ++i) {
    const CDlgVideoOutput* window = grid.VideoWindow(i);
    if (!window || !window->IsRecording()) continue;
    const Recorded shown = ShownIn(*window);
    // A channel recorded in two windows needs one entry, because Resume looks channels up by
    // value. A negative channel, as from a window without a session, is left out.
    if (shown.channel >= 0 && std::find(recorded_.begin(), recorded_.end(), shown) == recorded_.end())
      recorded_.push_back(shown);
  }
  for (const auto& d : directory.Lists().devices)
    if (d && d->session) connected_.push_back(KeyOf(*d));
}

void SessionCarry::ConnectScheduledDevices(DeviceDirectory& directory, SessionConnector& connector,
                                           const std::vector<int>& scheduled_channels) {
  std::vector<_devInfo*> tried;
  for (int key : scheduled_channels) {
    _ChnlInfo* channel = directory.FindChannelByKey(key);
    _devInfo* device = channel ? directory.FindDeviceOfChannel(channel) : nullptr;
    // `tried` holds a device to one attempt: with channels 5 and 6 on the same DVR, a connection
    // that failed for 5 is not repeated for 6.
    if (!device || device->session || std::find(tried.begin(), tried.end(), device) != tried.end()) continue;
    tried.push_back(device);
    if (std::find(connected_.begin(), connected_.end(), KeyOf(*device)) == connected_.end()) continue;
    // A device that cannot be connected says so in the notice list.
    connector.ConnectDeviceEntry(device);
  }
  if (!tried.empty()) directory.ReloadDeviceTree();
}

void SessionCarry::Resume(LiveViewGrid& grid, DeviceDirectory& directory, SessionConnector& connector,
                          const std::vector<int>& scheduled_channels) {
  // Has to run before `connected_` is cleared, as it reads that list to tell which devices had a
  // session.
  ConnectScheduledDevices(directory, connector, scheduled_channels);
  connected_.clear();
  // The pointer is kept for the timer's later calls, so the grid must live as long as windows are
  // waiting.
  grid_ = &grid;
  pending_.clear();
  for (int i = 0; i < kVideoWindowCount && !recorded_.empty(); ++i) {
    const CDlgVideoOutput* window = grid.VideoWindow(i);
    if (!window) continue;
    const Recorded shown = ShownIn(*window);
    if (shown.channel >= 0 && std::find(recorded_.begin(), recorded_.end(), shown) != recorded_.end())
      pending_.push_back({i, shown});
  }
  recorded_.clear();
  TryPending();
}

void SessionCarry::TryPending() {
  if (!grid_) return;
  bool started = false;
  // Returning true takes a window off the list, whether it records, failed or shows another
  // channel. Only a missing picture keeps it waiting, with no limit on the number of tries.
  std::erase_if(pending_, [&](const Pending& p) {
    CDlgVideoOutput* window = grid_->VideoWindow(p.window);
    // The window shows something else by now: nothing to carry over.
    if (!window || !(ShownIn(*window) == p.channel)) return true;
    const char* problem = window->ToolbarStartRecord();
    if (problem && std::strcmp(problem, "IDS_RECORD_NO_PICTURE") == 0) return false;  // no picture yet
    // Any other reason the operator hears from the window itself.
    if (problem) window->StartRecord();
    started = started || window->IsRecording();
    return true;
  });
  if (started) grid_->UpdateRecordButton();
  if (pending_.empty())
    retry_.stop();
  else if (!retry_.isActive())
    retry_.start();
}

}  // namespace palomer
