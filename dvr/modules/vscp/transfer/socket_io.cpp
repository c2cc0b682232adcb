#include "modules/vscp/transfer/socket_io.h"

#include "modules/vscp/vscp_status.h"

namespace vscp {

int ReceiveSome(const osadpt::TcpSocket& sock, int timeout_ms, void* buffer, std::size_t capacity,
                std::size_t* got) {
  switch (sock.ReceiveOnce(buffer, capacity, SocketWaitMs(timeout_ms), got)) {
    case osadpt::RecvStatus::kData:
      return 0;
    case osadpt::RecvStatus::kTimeout:
      return kRecvTimedOut;
    case osadpt::RecvStatus::kClosed:
    case osadpt::RecvStatus::kError:
      break;
  }
  return kRecvFailed;
}

int QZ_SOCKET_Recv(const osadpt::TcpSocket& sock, int timeout_ms, void* buffer, std::ptrdiff_t length) {
  if (!sock.IsOpen() || !buffer) return kBadArgument;
  auto* at = static_cast<char*>(buffer);
  while (length > 0) {
    std::size_t got = 0;
    switch (sock.ReceiveOnce(at, static_cast<std::size_t>(length), SocketWaitMs(timeout_ms), &got)) {
      case osadpt::RecvStatus::kData:
        break;
      case osadpt::RecvStatus::kTimeout:
        return kRecvTimedOut;
      case osadpt::RecvStatus::kClosed:
      case osadpt::RecvStatus::kError:
        return kRecvFailed;
    }
    at += got;
    length -= static_cast<std::ptrdiff_t>(got);
  }
  return 0;
}

int QZ_SOCKET_SendAll(const osadpt::TcpSocket& sock, int timeout_ms, const void* data, std::size_t length) {
  if (!sock.IsOpen() || !data || length == 0) return kSendBadArgument;
  return sock.SendAll(data, length, SocketWaitMs(timeout_ms)) ? 0 : kSendFailed;
}

}  // namespace vscp
