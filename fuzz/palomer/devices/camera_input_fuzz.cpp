// Byte 0 chooses what the rest is: 0 a stream message's text (byte 1 its
// message type and the channel count the session would pass), 1 the device
// information (byte 1 the channel count), 2 the login's user record. Nothing a camera sends may crash the session or be
// read past its end.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "devices/camera_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace palomer::devices;
  if (size < 2) return 0;
  // Exact copies, so that a read past what arrived is caught.
  const std::vector<unsigned char> body(data + 2, data + size);
  switch (data[0] % 3) {
    case 0:
      IsAlarmText(data[1], reinterpret_cast<const char*>(body.data()), static_cast<int>(body.size()));
      AlarmTextChannel(reinterpret_cast<const char*>(body.data()), static_cast<int>(body.size()), data[1]);
      break;
    case 1: {
      const std::int32_t count = CameraChannelCountOf(body.data(), body.size());
      if (body.size() >= kCameraDeviceInfoSize) CameraKindOf(body.data(), count);
      CameraKindOf(body.size() >= kCameraDeviceInfoSize ? body.data() : nullptr, static_cast<int8_t>(data[1]));
      break;
    }
    default:
      if (body.size() >= kCameraUserRecordSize) CameraRightsOf(body.data());
      break;
  }
  return 0;
}
