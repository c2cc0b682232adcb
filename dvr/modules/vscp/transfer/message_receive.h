// Receives exactly one text message from a socket: the header up to the
// blank line, then a body of "Content-Length" bytes. Bytes read beyond the
// message stay in the socket's carry-over buffer for the next message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "deadline/deadline.h"
#include "modules/osadpt/tcp_socket.h"

namespace vscp {

struct ReceivedMessage {
  std::string header;         // up to and including CR LF CR LF
  std::vector<uint8_t> body;  // empty when the message has none
};

// The announced body length of a header: the number after the first
// "Content-Length" and the next ':'. No such text, or no digits, gives 0;
// a number above max_length gives nullopt.
std::optional<uint64_t> AnnouncedBodyLength(std::string_view header, uint64_t max_length);

// Receives one message from sock, all of it by the deadline or within
// timeout_ms from now (0: no limit): a peer that sends its message slowly
// gets kRecvTimedOut once the time is up, however steadily its bytes come.
// The socket needs a registered carry-over buffer.
int QZ_VSCP_Transfer_Receive(const osadpt::TcpSocket& sock, const platform::Deadline& deadline,
                             ReceivedMessage* out);
int QZ_VSCP_Transfer_Receive(const osadpt::TcpSocket& sock, int timeout_ms, ReceivedMessage* out);

}  // namespace vscp
