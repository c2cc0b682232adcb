// The request/reply exchanges of the device protocol. A reply begins with a
// head: little-endian total size (head included) at offset 0 and error code
// at offset 4; the administrator check's head is 16 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vorevi/dev_connection.h"
#include "vorevi/request_packet.h"

namespace vorevi {

inline constexpr std::size_t kReplyHeadSize = 8;

// Sends the 500-byte packet and reads the reply into it (cleared first):
// the head (`head_size` bytes) first, then the bytes still missing up to the
// announced size. `*length` receives the announced size. Fails with
// QZ_DVR_NET_E_CONNECT (connect_first and the connect failed),
// QZ_DVR_NET_E_SEND (the connection is then closed) or QZ_DVR_NET_E_RECEIVE
// (a failed read, a third read of 0 bytes, or a reply above 500 bytes).
int ExchangeRequest(DevConnection& conn, RequestPacket& packet, std::size_t* length,
                    bool connect_first, int seconds, std::size_t head_size = kReplyHeadSize);

// Reads exactly `want` bytes into `buffer` in at most `max_reads` reads of
// at most `seconds` wait each; false when they do not all arrive.
bool ReceiveExactly(DevConnection& conn, std::uint8_t* buffer, std::size_t want, int seconds,
                    int max_reads);

}  // namespace vorevi
