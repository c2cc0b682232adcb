/*
 * Keeps what the device classes share: the address, the main connection, the text client and the
 * two codes. Connect sends nothing; it makes the connection object and stores where it should go.
 */
#include "vorevi/device_base.h"

#include <arpa/inet.h>

#include <cstring>

#include "modules/osadpt/tcp_socket.h"
#include "vorevi/net_settings.h"

namespace vorevi {

int DeviceBase::Connect(const std::string& address, std::uint16_t port) {
  // An existing object is reused and just gets the new address; after SetDisconnect has released
  // it, a new one is made here.
  if (!main_) main_ = std::make_unique<DevConnection>();
  KeepAddress(address, port);
  return QZ_DVR_NET_OK;
}

void DeviceBase::KeepAddress(const std::string& address, std::uint16_t port) {
  address_ = address;
  port_ = port;
  if (main_) main_->SetAddress(address, port);
}

int DeviceBase::SetDisconnect() {
  CloseSocket();
  ReleaseConnection();
  return QZ_DVR_NET_OK;
}

void DeviceBase::CloseSocket() {
  if (main_) main_->Close();
}

void DeviceBase::ReleaseConnection() { main_.reset(); }

int DeviceBase::OpenTextClient(const std::string& address, std::uint16_t rpc_port,
                               const char* user, const char* password) {
  mctp::MctpClientConfig config;
  in_addr addr{};
  if (osadpt::ParseIpv4(address.c_str(), &addr)) config.address = addr.s_addr;
  config.port = rpc_port;
  config.connect_timeout_ms = NetSettings::Instance().ConnectTimeoutMs();
  // strnlen stops at kMaxCredential, so a longer text is cut there and no byte beyond that limit
  // is read.
  config.user.assign(user, strnlen(user, mctp::MctpClientConfig::kMaxCredential));
  config.password.assign(password, strnlen(password, mctp::MctpClientConfig::kMaxCredential));
  return text_client_.Open(&config);
}

void DeviceBase::CloseTextClient() { text_client_.Close(); }

void DeviceBase::SetCodes(DeviceCodes codes) {
  // The codes are two separate atomics, not one pair; OpenDevice stores both before it registers
  // the handle.
  model_.store(codes.model, std::memory_order_release);
  stream_type_.store(codes.stream_type, std::memory_order_release);
}

DeviceCodes DeviceBase::GetCodes() const {
  return {model_.load(std::memory_order_acquire), stream_type_.load(std::memory_order_acquire)};
}

}  // namespace vorevi
