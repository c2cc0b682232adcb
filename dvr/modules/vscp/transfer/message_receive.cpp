/*
 * Cuts one message at a time out of a socket's byte stream. The header is looked for first in the
 * bytes carried over from the previous receive and then in new reads, and whatever follows its
 * blank line goes back to the carry-over buffer. The body is then filled from that buffer before
 * the socket is read again. One deadline spans both parts, and the caller's message is written
 * only when everything has succeeded.
 */
#include "modules/vscp/transfer/message_receive.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "modules/vscp/dataproc/bounded_number.h"
#include "modules/vscp/dataproc/line_split.h"
#include "modules/vscp/transfer/carry_over_registry.h"
#include "modules/vscp/transfer/socket_io.h"
#include "modules/vscp/vscp_status.h"

namespace vscp {
namespace {

std::span<const uint8_t> AsBytes(const char* p, std::size_t n) {
  return {reinterpret_cast<const uint8_t*>(p), n};
}

// Reads from sock into the header buffer until it holds a blank line.
int ReceiveHeader(const osadpt::TcpSocket& sock, const platform::Deadline& deadline, CarryOverBuffer& carry,
                  std::string* header) {
  std::array<char, kHeaderBufferSize> buf;
  std::size_t taken = 0;
  std::size_t blank = std::string_view::npos;

  // Bytes an earlier message left behind come first.
  const auto held = carry.Held();
  const std::string_view held_text(reinterpret_cast<const char*>(held.data()), held.size());
  blank = FindBlankLine(held_text);
  if (blank != std::string_view::npos) {
    // The copy comes before Consume because held_text views the very bytes that Consume shifts.
    header->assign(held_text.substr(0, blank + 4));
    carry.Consume(blank + 4);
    return 0;
  }
  taken = std::min(held.size(), buf.size());
  std::memcpy(buf.data(), held.data(), taken);
  carry.Consume(taken);

  std::size_t search_from = 0;
  while (blank == std::string_view::npos) {
    // Carried bytes count too: if they alone fill the buffer without a blank line, this returns
    // before any read.
    if (taken >= buf.size()) return kHeaderTooLong;
    std::size_t n = 0;
    if (const int r = ReceiveSome(sock, deadline, buf.data() + taken, buf.size() - taken, &n); r != 0)
      return r;
    // A terminator may straddle two reads: look again from up to three
    // characters before the new bytes.
    search_from = taken >= 3 ? taken - 3 : 0;
    // Raised only after search_from was taken from the old count: with 10 characters ending in CR
    // LF CR, the search resumes at 7 and finds the terminator once LF arrives.
    taken += n;
    blank = FindBlankLine(std::string_view(buf.data(), taken), search_from);
  }

  const std::size_t header_end = blank + 4;
  // Getting here means the carried bytes fitted in buf and were all consumed, so the surplus goes
  // into an empty buffer and stays in stream order.
  if (!carry.Append(AsBytes(buf.data() + header_end, taken - header_end))) return kCarryOverFull;
  header->assign(buf.data(), header_end);
  return 0;
}

}  // namespace

std::optional<uint64_t> AnnouncedBodyLength(std::string_view header, uint64_t max_length) {
  const auto at = header.find("Content-Length");
  if (at == std::string_view::npos) return 0;
  const auto colon = header.find(':', at);
  if (colon == std::string_view::npos) return 0;
  return ParseLeadingDecimal(header.substr(colon + 1), max_length);
}

int QZ_VSCP_Transfer_Receive(const osadpt::TcpSocket& sock, const platform::Deadline& deadline,
                             ReceivedMessage* out) {
  if (!sock.IsOpen() || !out) return kBadArgument;
  std::shared_ptr<CarryOverBuffer> carry;
  if (const int r = QZ_VSCP_Transfer_FindBuffer(sock, &carry); r != 0) return r;

  ReceivedMessage msg;
  if (const int r = ReceiveHeader(sock, deadline, *carry, &msg.header); r != 0) return r;

  const auto length = AnnouncedBodyLength(msg.header, kMaxBodyLength);
  // No value means the length is above the limit; 0 is a valid message without a body.
  if (!length) return kBodyTooLong;
  if (*length > 0) {
    try {
      msg.body.resize(static_cast<std::size_t>(*length));
    } catch (const std::bad_alloc&) {
      return kNoMemory;
    }
    const auto held = carry->Held();
    // For a 300-byte body with 120 bytes held, 120 are copied and 180 are read from the socket.
    // With 500 held, 300 are copied, 200 stay for the next message and the socket is not read.
    const std::size_t from_carry = std::min(held.size(), msg.body.size());
    if (from_carry) std::memcpy(msg.body.data(), held.data(), from_carry);
    carry->Consume(from_carry);
    const auto missing = static_cast<std::ptrdiff_t>(msg.body.size() - from_carry);
    if (const int r = QZ_SOCKET_Recv(sock, deadline, msg.body.data() + from_carry, missing); r != 0)
      return r;
  }
  *out = std::move(msg);
  return 0;
}

int QZ_VSCP_Transfer_Receive(const osadpt::TcpSocket& sock, int timeout_ms, ReceivedMessage* out) {
  return QZ_VSCP_Transfer_Receive(sock, DeadlineIn(timeout_ms), out);
}

}  // namespace vscp
