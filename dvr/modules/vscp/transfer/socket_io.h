// Exact receives and complete sends of the text remote-procedure layer, each
// wait bounded by a time-out in milliseconds (0: no wait before the call).
#pragma once

#include <cstddef>

namespace vscp {

// Receives exactly length bytes. kBadArgument for socket -1 or no buffer;
// kRecvTimedOut when a wait runs out, kRecvFailed on error or closed peer.
int QZ_SOCKET_Recv(int sock, int timeout_ms, void* buffer, std::ptrdiff_t length);

// Sends all bytes. kSendBadArgument for socket -1, no data or length 0;
// kSendTimedOut when a wait for room runs out, kSendFailed on error.
int QZ_SOCKET_SendAll(int sock, int timeout_ms, const void* data, std::size_t length);

}  // namespace vscp
