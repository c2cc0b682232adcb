// Exact receives and complete sends of the text remote-procedure layer, each
// wait bounded by a time-out in milliseconds (0: no limit).
#pragma once

#include <cstddef>

#include "modules/osadpt/tcp_socket.h"

namespace vscp {

// Receives what has arrived, at most capacity bytes, after waiting for data
// at most timeout_ms: 0 with *got > 0, kRecvTimedOut, or kRecvFailed on error
// or when the peer closed.
int ReceiveSome(const osadpt::TcpSocket& sock, int timeout_ms, void* buffer, std::size_t capacity,
                std::size_t* got);

// Receives exactly length bytes. kBadArgument for a closed socket or no
// buffer; kRecvTimedOut when a wait runs out, kRecvFailed on error or when
// the peer closed.
int QZ_SOCKET_Recv(const osadpt::TcpSocket& sock, int timeout_ms, void* buffer, std::ptrdiff_t length);

// Sends all bytes. kSendBadArgument for a closed socket, no data or length
// 0; kSendFailed when the peer takes no more within a wait or the send fails.
int QZ_SOCKET_SendAll(const osadpt::TcpSocket& sock, int timeout_ms, const void* data, std::size_t length);

// The wait a time-out means to the socket layer: 0 is no limit.
inline int SocketWaitMs(int timeout_ms) { return timeout_ms == 0 ? -1 : timeout_ms; }

}  // namespace vscp
