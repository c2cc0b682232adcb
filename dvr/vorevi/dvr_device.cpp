#include "vorevi/dvr_device.h"

#include <algorithm>
#include <cstring>

#include "vorevi/byte_order.h"
#include "vorevi/exchange.h"
#include "vorevi/request_packet.h"
#include "vorevi/secure_clear.h"

namespace vorevi {
namespace {

constexpr std::uint32_t kCommandAdminCheck = 25;
constexpr std::size_t kAdminHeadSize = 16;
constexpr int kAdminWaitSeconds = 5;
constexpr int kLoginAllRights = 10;

}  // namespace

DvrDevice::~DvrDevice() { StopAll(); }

int DvrDevice::Connect(const std::string& address, std::uint16_t port) {
  if (!main_) main_ = std::make_unique<DevConnection>();
  if (address.size() > kMaxAddressText) return QZ_DVR_NET_E_ARGUMENT;
  KeepAddress(address, port);
  SetDedicatedAddress(address, port);
  return QZ_DVR_NET_OK;
}

int DvrDevice::CheckAdminPwd(const char* user, const char* password,
                             QZ_DVR_NET_LOGIN_INFO_S* login) {
  const std::size_t user_len = std::strlen(user);
  const std::size_t password_len = std::strlen(password);
  if (user_len > kMaxCredential || password_len > kMaxCredential) return QZ_DVR_NET_E_ARGUMENT;

  std::uint8_t body[2 * kMaxCredential] = {};
  std::memcpy(body, user, user_len);
  std::memcpy(body + kMaxCredential, password, password_len);
  RequestPacket packet(kCommandAdminCheck, 84 - kRequestHeaderSize, body);
  SecureClear(body, sizeof body);

  DevConnection conn;
  conn.SetAddress(this->address(), this->port());
  std::size_t length = 0;
  const int rc = ExchangeRequest(conn, packet, &length, true, kAdminWaitSeconds, kAdminHeadSize);
  conn.Close();
  if (rc != QZ_DVR_NET_OK) return rc;

  const std::uint8_t* reply = packet.data();
  QZ_DVR_NET_LOGIN_INFO_S info{};
  info.reply_size = static_cast<int>(GetLe32(reply + 0));
  info.login_result = static_cast<int>(GetLe32(reply + 4));
  info.mask = static_cast<int>(GetLe32(reply + 8));
  info.capability = static_cast<int>(GetLe32(reply + 12));
  if (info.login_result == kLoginAllRights) {
    info.mask = 511;
    info.capability = 31;
  }
  if (login != nullptr) *login = info;
  return info.login_result;
}

}  // namespace vorevi
