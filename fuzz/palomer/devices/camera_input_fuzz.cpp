// Byte 0 chooses what the rest is: 0 a stream message (byte 1 its type),
// 1 the device information (with byte 1 as the channel count), 2 the
// login's user record. Nothing a camera sends may crash the session or read
// past what it sent.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "devices/camera_session.h"
#include "devices/ipc_channel_stream.h"
#include "devices/session_host.h"

namespace {

class Host : public palomer::devices::SessionHost {
 public:
  std::string GetRecordPath() const override { return {}; }
  std::string GetLangText(const char*) const override { return {}; }
  void ShowPermissionDenied() override {}
  void AddNotice(const std::string&) override {}
  void OnCameraAlarm(int, int, const std::string&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t* body = data + 2;
  const size_t n = size - 2;
  switch (data[0] % 3) {
    case 0: {
      static Host host;
      static IpcChannelStream stream;
      stream.SetHost(&host);
      // An exact copy, so that a read past the message is caught.
      std::vector<char> message(body, body + n);
      IpcChannelStream::StreamMsgCallBack(nullptr, data[1], message.empty() ? nullptr : message.data(),
                                          static_cast<int>(message.size()), 0, 0, &stream);
      break;
    }
    case 1: {
      unsigned char info[372] = {};
      std::memcpy(info, body, n < sizeof info ? n : sizeof info);
      CDeviceIpcam::KindOf(info, static_cast<int8_t>(data[1]));
      break;
    }
    default: {
      unsigned char record[151] = {};
      std::memcpy(record, body, n < sizeof record ? n : sizeof record);
      CDeviceIpcam::RightsOf(record);
      break;
    }
  }
  return 0;
}
