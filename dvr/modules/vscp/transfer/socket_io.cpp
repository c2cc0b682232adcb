/*
 * Turns single waits on a socket into whole transfers bounded by one deadline. The exact receive
 * loops over ReceiveSome, which checks the deadline before each read and maps the socket's status
 * to the layer's codes. The overloads taking milliseconds fix the deadline once at entry, so the
 * time does not start afresh with each piece.
 */
#include "modules/vscp/transfer/socket_io.h"

#include "modules/vscp/vscp_status.h"

namespace vscp {

int ReceiveSome(const osadpt::TcpSocket& sock, const platform::Deadline& deadline, void* buffer,
                std::size_t capacity, std::size_t* got) {
  *got = 0;
  // Bytes that keep coming after the deadline do not stretch it.
  if (deadline.Passed()) return kRecvTimedOut;
  switch (sock.ReceiveOnce(buffer, capacity, deadline.WaitMs(), got)) {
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

int QZ_SOCKET_Recv(const osadpt::TcpSocket& sock, const platform::Deadline& deadline, void* buffer,
                   std::ptrdiff_t length) {
  if (!sock.IsOpen() || !buffer) return kBadArgument;
  auto* at = static_cast<char*>(buffer);
  // A length of 0 or less succeeds without reading. When 10 bytes are wanted and 4 arrive, the
  // next round asks for 6 at offset 4, so bytes of a following message are not taken.
  while (length > 0) {
    std::size_t got = 0;
    if (const int r = ReceiveSome(sock, deadline, at, static_cast<std::size_t>(length), &got); r != 0) return r;
    at += got;
    length -= static_cast<std::ptrdiff_t>(got);
  }
  return 0;
}

int QZ_SOCKET_Recv(const osadpt::TcpSocket& sock, int timeout_ms, void* buffer, std::ptrdiff_t length) {
  return QZ_SOCKET_Recv(sock, DeadlineIn(timeout_ms), buffer, length);
}

int QZ_SOCKET_SendAll(const osadpt::TcpSocket& sock, const platform::Deadline& deadline, const void* data,
                      std::size_t length) {
  if (!sock.IsOpen() || !data || length == 0) return kSendBadArgument;
  // A deadline used up by earlier steps of the exchange fails here before anything is sent.
  if (deadline.Passed()) return kSendFailed;
  return sock.SendAll(data, length, deadline.WaitMs()) ? 0 : kSendFailed;
}

int QZ_SOCKET_SendAll(const osadpt::TcpSocket& sock, int timeout_ms, const void* data, std::size_t length) {
  return QZ_SOCKET_SendAll(sock, DeadlineIn(timeout_ms), data, length);
}

}  // namespace vscp
