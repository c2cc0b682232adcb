// What a window asks to open or end a device's session: connect a device entry
// of the lists (the session goes into the entry), end it the way its kind ends
// it, and the connector that opens DVRs and logs in to cameras. DeviceSessions
// (device_sessions.h) implements it; window tests use a small fake.
#pragma once

#include <functional>
#include <memory>

namespace palomer {

struct _devInfo;
namespace devices {
class DeviceConnector;
}

// An entry's connect under way (SessionConnector::BeginConnectDeviceEntry).
// Dropping it abandons the connect: nothing is handed on any more, and a
// session the connect still makes is ended off the window's thread.
class EntryConnect {
 public:
  virtual ~EntryConnect() = default;
};

class SessionConnector {
 public:
  virtual ~SessionConnector() = default;

  // True when the entry has a session afterwards; on failure the notice
  // line has gone to the notice window.
  virtual bool ConnectDeviceEntry(_devInfo* device) = 0;
  // Starts connecting an entry that has no session on its device's connect
  // worker and returns at once. `ended` runs later on the window's thread
  // with whether the entry, found again as the lists are then, has its
  // session; on failure the notice line has gone as for ConnectDeviceEntry.
  // Null, with nothing started, for an entry that has its session, while an
  // earlier connect of the device still runs (that one tells how it ends),
  // or once the program closes.
  virtual std::unique_ptr<EntryConnect> BeginConnectDeviceEntry(_devInfo* device,
                                                                std::function<void(bool connected)> ended) = 0;
  // Ends the entry's session after emptying the live-view windows that
  // show its channels; the tree shows it disconnected.
  virtual void DisconnectDeviceEntry(_devInfo& device) = 0;
  virtual devices::DeviceConnector& Connector() = 0;
};

}  // namespace palomer
