#include "modules/vscp/transfer/socket_io.h"

#include "modules/osadpt/os_socket.h"
#include "modules/vscp/vscp_status.h"

namespace vscp {

int QZ_SOCKET_Recv(int sock, int timeout_ms, void* buffer, std::ptrdiff_t length) {
  if (sock == -1 || !buffer) return kBadArgument;
  auto* at = static_cast<char*>(buffer);
  while (length > 0) {
    if (timeout_ms != 0) {
      switch (osadpt::WaitReadable(sock, timeout_ms)) {
        case osadpt::WaitResult::Ready: break;
        case osadpt::WaitResult::TimedOut: return kRecvTimedOut;
        case osadpt::WaitResult::Error: return kRecvFailed;
      }
    }
    const auto n = osadpt::RecvSome(sock, at, static_cast<std::size_t>(length));
    if (n <= 0) return kRecvFailed;
    at += n;
    length -= n;
  }
  return 0;
}

int QZ_SOCKET_SendAll(int sock, int timeout_ms, const void* data, std::size_t length) {
  if (sock == -1 || !data || length == 0) return kSendBadArgument;
  const auto* at = static_cast<const char*>(data);
  while (length > 0) {
    if (timeout_ms != 0) {
      switch (osadpt::WaitWritable(sock, timeout_ms)) {
        case osadpt::WaitResult::Ready: break;
        case osadpt::WaitResult::TimedOut: return kSendTimedOut;
        case osadpt::WaitResult::Error: return kSendFailed;
      }
    }
    const auto n = osadpt::SendSome(sock, at, length);
    if (n < 0) return kSendFailed;
    at += n;
    length -= static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace vscp
