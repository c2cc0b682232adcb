// The base of DvrDevice that owns the per-channel state: the channel table
// with its live streams, and the key-frame request (command 33) on its own
// connection.
//
// Key-frame request body: the two ints of the caller's record, little-endian
// (declared length 84); the reply is an 8-byte head whose error code 0
// accepts.
#pragma once

#include <mutex>

#include "vorevi/device_base.h"
#include "vorevi/live_channels.h"

namespace vorevi {

class ChannelDevice : public DeviceBase {
 public:
  ChannelDevice() : channels_(*this) {}

  int StartRealAV(int channel, std::uint32_t word_a, std::uint32_t word_b, const char* user,
                  const char* password) override;
  int StopRealAV(int channel) override;
  int SetRealDataCallBack(int channel, void* user, QZ_DVR_NET_REALDATA_CALLBACK callback) override;
  int OpenStreamSound(int channel) override;
  int CloseStreamSound(int channel) override;
  int RequestIFrame(const int* record) override;
  void StopAll() override;

 protected:
  // Gives the device's dedicated connections their address and port.
  void SetDedicatedAddress(const std::string& address, std::uint16_t port);

 private:
  LiveChannels channels_;
  std::mutex key_frame_lock_;
  DevConnection key_frame_conn_;
};

}  // namespace vorevi
