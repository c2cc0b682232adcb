// The device object behind every device handle, and its administrator check
// (command 25).
//
// Administrator check request body: user name and password, each
// zero-padded to 32 bytes (declared length 84). The reply's first 16 bytes
// are four little-endian ints: reply size, login result, mask word and
// capability word; login results 9, 10 and 11 accept, and result 10 grants
// every right (mask 511, capability 31).
#pragma once

#include "vorevi/channel_device.h"

namespace vorevi {

class DvrDevice final : public ChannelDevice {
 public:
  static constexpr std::size_t kMaxAddressText = 16;
  static constexpr std::size_t kMaxCredential = 32;

  ~DvrDevice() override;

  // Refuses address texts longer than 16 characters.
  int Connect(const std::string& address, std::uint16_t port) override;
  int Disconnect() override { return QZ_DVR_NET_E_DISCONNECT; }
  int CheckAdminPwd(const char* user, const char* password,
                    QZ_DVR_NET_LOGIN_INFO_S* login) override;
};

// Whether a login result accepts the login.
inline bool LoginAccepted(int result) { return result >= 9 && result <= 11; }

}  // namespace vorevi
