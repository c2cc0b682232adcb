// Connecting a device the operator has just added, whose kind is not known
// yet: first as a DVR or NVR with the typed password, then with its
// scrambled form, then as a camera. The first that answers decides the
// device's kind, channel count and, for DVRs, the codes that decide the
// channels' stream choice.
#pragma once

#include <cstdint>

#include "core/device_tree/device_records.h"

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
};

// `device` holds the typed address, ports, user and password; it is not
// changed. A password equal to the connector's refused value is never
// tried on a DVR (as typed or scrambled); it is tried on a camera.
NewDeviceConnection ConnectNewDevice(devices::DeviceConnector& connector, const _devInfo& device);

}  // namespace palomer
