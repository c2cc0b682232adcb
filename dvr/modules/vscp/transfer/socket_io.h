// Exact receives and complete sends of the text remote-procedure layer. A
// time-out in milliseconds (0: no limit) bounds the whole routine, not each
// wait within it; a deadline given instead bounds it together with what
// came before it in the same exchange.
#pragma once

#include <cstddef>

#include "deadline/deadline.h"
#include "modules/osadpt/tcp_socket.h"

namespace vscp {

// The deadline a time-out sets from now: 0 (or less) is no limit.
inline platform::Deadline DeadlineIn(int timeout_ms) {
  return timeout_ms > 0 ? platform::Deadline::In(timeout_ms) : platform::Deadline::None();
}

// Receives what has arrived, at most capacity bytes, after waiting for data
// at most until the deadline: 0 with *got > 0, kRecvTimedOut (also once the
// deadline has passed), or kRecvFailed on error or when the peer closed.
int ReceiveSome(const osadpt::TcpSocket& sock, const platform::Deadline& deadline, void* buffer,
                std::size_t capacity, std::size_t* got);

// Receives exactly length bytes. kBadArgument for a closed socket or no
// buffer; kRecvTimedOut when they have not all come by the deadline (or
// within timeout_ms), kRecvFailed on error or when the peer closed.
int QZ_SOCKET_Recv(const osadpt::TcpSocket& sock, const platform::Deadline& deadline, void* buffer,
                   std::ptrdiff_t length);
int QZ_SOCKET_Recv(const osadpt::TcpSocket& sock, int timeout_ms, void* buffer, std::ptrdiff_t length);

// Sends all bytes. kSendBadArgument for a closed socket, no data or length
// 0; kSendFailed when the peer has not taken them all by the deadline (or
// within timeout_ms) or the send fails.
int QZ_SOCKET_SendAll(const osadpt::TcpSocket& sock, const platform::Deadline& deadline, const void* data,
                      std::size_t length);
int QZ_SOCKET_SendAll(const osadpt::TcpSocket& sock, int timeout_ms, const void* data, std::size_t length);

}  // namespace vscp
