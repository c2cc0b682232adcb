// What a window asks to open or end a device's session: connect a device entry
// of the lists (the session goes into the entry), end it the way its kind ends
// it, and the connector that opens DVRs and logs in to cameras. DeviceSessions
// (device_sessions.h) implements it; window tests use a small fake.
#pragma once

namespace palomer {

struct _devInfo;
namespace devices {
class DeviceConnector;
}

class SessionConnector {
 public:
  virtual ~SessionConnector() = default;

  // True when the entry has a session afterwards; on failure the notice
  // line has gone to the notice window.
  virtual bool ConnectDeviceEntry(_devInfo* device) = 0;
  // Ends the entry's session after emptying the live-view windows that
  // show its channels; the tree shows it disconnected.
  virtual void DisconnectDeviceEntry(_devInfo& device) = 0;
  virtual devices::DeviceConnector& Connector() = 0;
};

}  // namespace palomer
