// The numbered configuration calls and the calls that share their path:
// PTZ, Wi-Fi scan and the device log.
#include <cstring>

#include "command_header.h"
#include "trace/trace.h"
#include "login.h"
#include "request_records.h"

namespace jwnet {
namespace {

// One command of a login: the direct transport's status, or on a
// peer-to-peer login `p2p_failure` for any failure.
int Command(Login* login, uint32_t code, const void* payload, std::size_t length, void* reply,
            std::size_t capacity, std::size_t* copied, int p2p_failure) {
  const int st = login->commands->Exchange(code, payload, length, reply, capacity, copied);
  if (login->commands->peer_to_peer() && st != 0) return p2p_failure;
  return st;
}

// A configuration get or set: as Command, but a direct device whose reply
// has not come whole within the command reply wait gives
// JW_NET_ERR_NO_REPLY, so a caller can tell a device that did not answer in
// time from one that refused.
int ConfigCommand(Login* login, uint32_t code, const void* payload, std::size_t length, void* reply,
                  std::size_t capacity, std::size_t* copied) {
  if (login->direct != nullptr)
    return login->direct->ExchangeTellingNoAnswer(code, payload, length, reply, capacity, copied);
  return Command(login, code, payload, length, reply, capacity, copied, JW_NET_ERR_COMMAND);
}

}  // namespace
}  // namespace jwnet

using jwnet::Login;
using jwnet::LoginFromHandle;

JW_NET_API int JW_NET_GetServerConfig(JW_NET_LOGIN handle, uint32_t code, void* record, unsigned int* size) {
  Login* login = LoginFromHandle(handle);
  if (login == nullptr) return JW_NET_ERR_FAILED;
  if (size == nullptr || (record == nullptr && *size != 0)) return JW_NET_ERR_ARGUMENT;
  std::size_t copied = 0;
  const int st = jwnet::ConfigCommand(login, code, record, *size, record, *size, &copied);
  if (st == 0) *size = static_cast<unsigned int>(copied);
  platform::trace::Line("Getconfig:cmd=%x,size=%d,result=%d\n", code, static_cast<int>(*size), st);
  return st;
}

JW_NET_API int JW_NET_SetServerConfig(JW_NET_LOGIN handle, uint32_t code, const void* record,
                                      unsigned int size) {
  Login* login = LoginFromHandle(handle);
  if (login == nullptr) return JW_NET_ERR_FAILED;
  if (record == nullptr && size != 0) return JW_NET_ERR_ARGUMENT;
  const int st = jwnet::ConfigCommand(login, code, record, size, nullptr, 0, nullptr);
  platform::trace::Line("Setconfig:cmd=%d,size=%d,result=%d\n", static_cast<int>(code), static_cast<int>(size), st);
  return st;
}

JW_NET_API int JW_NET_PTZControl(JW_NET_LOGIN handle, int channel, uint32_t command, int value) {
  Login* login = LoginFromHandle(handle);
  if (login == nullptr) return JW_NET_ERR_FAILED;
  const auto payload = jwnet::PtzCommandBytes(channel, value);
  return jwnet::Command(login, command, payload.data(), payload.size(), nullptr, 0, nullptr,
                        JW_NET_ERR_FAILED);
}

JW_NET_API int JW_NET_ScanWifi(JW_NET_LOGIN handle, JW_NET_WIFI_LIST_S* out) {
  Login* login = LoginFromHandle(handle);
  if (login == nullptr) return JW_NET_ERR_FAILED;
  if (out == nullptr) return JW_NET_ERR_ARGUMENT;
  std::lock_guard lock(login->wifi_mutex);
  if (!login->wifi) return JW_NET_ERR_REPLY_MEMORY;
  unsigned char* buffer = login->wifi.get();
  std::memset(buffer, 0, jwnet::kWifiBufferSize);
  std::size_t copied = 0;
  const int st = jwnet::Command(login, JW_NET_CMD_WIFI_SCAN, nullptr, 0, buffer, jwnet::kWifiBufferSize,
                                &copied, JW_NET_ERR_FAILED);
  if (st != 0) return st;
  // Records of unknown width: at least one byte each.
  out->count = jwnet::RecordCount(buffer, copied, 1);
  out->records = buffer + 4;
  return 0;
}

JW_NET_API int JW_NET_DownLoadLog(JW_NET_LOGIN handle, JW_NET_LOG_REQ_S request, void* reply) {
  Login* login = LoginFromHandle(handle);
  if (login == nullptr) return JW_NET_ERR_FAILED;
  if (reply == nullptr) return JW_NET_ERR_ARGUMENT;
  return jwnet::Command(login, JW_NET_CMD_LOG_DOWNLOAD, request.bytes, sizeof request.bytes, reply,
                        JW_NET_LOG_REPLY_MAX, nullptr, JW_NET_ERR_FAILED);
}

JW_NET_API int JW_NET_ClearLog(JW_NET_LOGIN handle, int first, int second) {
  Login* login = LoginFromHandle(handle);
  if (login == nullptr) return JW_NET_ERR_FAILED;
  const auto payload = jwnet::ClearLogBytes(first, second);
  return jwnet::Command(login, JW_NET_CMD_LOG_CLEAR, payload.data(), payload.size(), nullptr, 0, nullptr,
                        JW_NET_ERR_FAILED);
}
