// Connecting a device the operator has just added, whose kind is not known
// yet: first as a DVR or NVR with the typed password, then with its
// scrambled form, then as a camera. The first that answers decides the
// device's kind, channel count and, for DVRs, the codes that decide the
// channels' stream choice.
#pragma once

#include <cstdint>
#include <mutex>

#include "core/device_tree/device_records.h"
#include "devices/connect_failure.h"

namespace palomer::devices {
class DeviceConnector;
}

namespace palomer {

struct NewDeviceConnection {
  DeviceSession* session = nullptr;  // owned by the caller from now on; null: nothing answered
  std::int32_t kind = kDeviceKindDvr;
  int channel_count = 0;
  std::uint32_t model_code = 0;
  std::uint32_t stream_type_code = 0;
  // Why nothing answered (the most telling reason of the attempts).
  devices::ConnectFailure failure = devices::ConnectFailure::kNone;
};

// `device` holds the typed address, ports, user and password; it is not
// changed. A password equal to the connector's refused value is never
// tried on a DVR (as typed or scrambled); it is tried on a camera. Safe on
// a worker thread.
NewDeviceConnection ConnectNewDevice(devices::DeviceConnector& connector, const _devInfo& device);

// The connection of a new device while its waiter may give up: the session
// of an attempt nobody waits for any more is ended, on whichever side
// comes last.
class PendingNewDevice {
 public:
  // On the worker: keeps the result, or ends its session when the waiter
  // has given up.
  void Finish(NewDeviceConnection result);
  // The result, once the wait has ended with the work done.
  NewDeviceConnection Take();
  // The waiter gives up: a result already there is ended now, a later one
  // when it comes.
  void Abandon();

 private:
  std::mutex lock_;
  bool abandoned_ = false;
  bool finished_ = false;
  NewDeviceConnection result_;
};

}  // namespace palomer
