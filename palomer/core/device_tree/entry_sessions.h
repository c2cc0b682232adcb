// The sessions of the device list's entries: what the connector is given to
// reach an entry's device, connecting an entry (the session goes into it)
// and disconnecting one (the windows of its channels released, the links
// cleared, the session ended). Connecting runs the open on the calling
// thread; everything here touches the lists, so it runs on the
// user-interface thread.
#pragma once

#include <functional>

#include "core/device_tree/device_list_file.h"
#include "core/device_tree/device_records.h"
#include "devices/device_connection.h"

namespace palomer {

// The connector's target for `entry`: its kind, address, ports, login and
// the texts that name it.
devices::SessionTarget SessionTargetOf(const _devInfo& entry);

// Connects a device entry whose session is null, on the calling thread;
// the session goes into the entry. On failure the notice line goes to the
// connector's host and the result is false. True at once for an entry
// already connected.
bool ConnectDeviceEntry(devices::DeviceConnector& connector, _devInfo* entry);

// What a disconnect needs of the windows around it.
struct DisconnectHooks {
  // Empties every live-view window that shows `channel` (stopping its manual
  // recording first); the windows close the channel in the session.
  std::function<void(_ChnlInfo& channel)> release_windows;
  // Shows the device's node as disconnected.
  std::function<void(_devInfo& device)> refresh_device_node;
  // Refills the device tree from the lists.
  std::function<void()> reload_tree;
  // Ends the session once nothing links to it (DeviceConnector::EndSession
  // ends it off the window's thread); without it the session is ended on
  // the calling thread (DiscardSession).
  std::function<void(DeviceSession* session)> end_session;
};

// Disconnects `device`: releases the windows of its channels, clears the
// channels' session links, then ends the session (its alarm reports, every
// stream, recording and worker, and for a camera the login) through
// `hooks.end_session` when given. A device that was never connected only
// has its links cleared.
void DisconnectDevice(DeviceLists& lists, _devInfo& device, const DisconnectHooks& hooks);

// The program stops: every recording of the entries' sessions ends now,
// its files handed on to be finished, without waiting on a device
// (DeviceSession::EndRecordings); the sessions stay. A camera's session
// stays until the main window goes, which a stop signal's end of the
// process skips: its recordings end here.
void EndRecordingsOfEntries(const DeviceLists& lists);

}  // namespace palomer
