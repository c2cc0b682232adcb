// Fuzzes everything the client does with bytes a device sends: the message
// and HDP parsers on their own, and the whole reply path (framing across
// reads, carry-over, Content-Length, status, Return-Code, segments) over a
// socket pair whose reads are cut at a step taken from the input.
//
// Input: byte 0 picks the read size (1 to 64 bytes), byte 1 the number of
// reply segments expected (0 to 3); the rest is what the device sent.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "modules/vscp/dataproc/hdp_segment_list.h"
#include "modules/vscp/dataproc/vscp_message.h"
#include "modules/vscp/mctp/client/mctp_client.h"
#include "modules/vscp/transfer/carry_over_registry.h"
#include "modules/vscp/transfer/message_receive.h"
#include "modules/vscp/vscp_status.h"

namespace {

void ParsersAlone(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto end = text.find("\r\n\r\n");
  const std::string_view header = end == std::string_view::npos ? text : text.substr(0, end + 4);
  const std::span<const uint8_t> body(data + header.size(), size - header.size());
  vscp::VscpMessage msg;
  vscp::QZ_VSCP_DataProc_Msg_Parse(header, body, "MCTP/1.0", &msg);
  vscp::HdpSegmentList list;
  vscp::QZ_VSCP_Hdp_ParserPacket(body, &list);
  vscp::HdpSegmentList whole;
  vscp::QZ_VSCP_Hdp_ParserPacket({data, size}, &whole);
  vscp::AnnouncedBodyLength(header, vscp::kMaxBodyLength);
}

void WholeReply(const uint8_t* data, std::size_t size, std::size_t step, std::size_t expected) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) return;
  for (std::size_t at = 0; at < size; at += step) {
    const std::size_t n = std::min(step, size - at);
    if (::send(fds[1], data + at, n, MSG_DONTWAIT | MSG_NOSIGNAL) != static_cast<ssize_t>(n)) break;
  }
  ::close(fds[1]);  // the device is done: every read ends
  osadpt::TcpSocket sock;
  sock.Adopt(fds[0]);

  std::vector<uint8_t> buffers[3] = {std::vector<uint8_t>(4), std::vector<uint8_t>(72),
                                     std::vector<uint8_t>(1)};
  mctp::MctpReply reply;
  reply.expected_segments = expected;
  for (std::size_t i = 0; i < expected; ++i) reply.segments[i] = {buffers[i].data(), buffers[i].size()};
  vscp::QZ_VSCP_Transfer_RegisterBuffer(sock, vscp::kHeaderBufferSize);
  mctp::ParseMctpReply(sock, 0, &reply);
  vscp::QZ_VSCP_Transfer_UnregisterBuffer(sock);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 2 || size > 64 * 1024) return 0;
  const std::size_t step = data[0] % 64 + 1;
  const std::size_t expected = data[1] % 4;
  ParsersAlone(data + 2, size - 2);
  WholeReply(data + 2, size - 2, step, expected);
  return 0;
}
