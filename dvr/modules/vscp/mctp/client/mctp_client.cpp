/*
 * Performs remote calls, each over a TCP connection of its own. Open checks and copies the
 * configuration that MctpCall later reads. MctpCall connects, packs the request segments into an
 * HDP body, has BuildMctpRequest make the header for it, sends both and hands the socket to
 * ParseMctpReply. That function checks the reply and copies its segments into the buffers the
 * caller has set up in MctpReply. The configuration and the request counter belong to the client
 * and last across calls; the socket and its carry-over buffer last for one.
 */
#include "modules/vscp/mctp/client/mctp_client.h"

#include <string.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include "modules/vscp/dataproc/bounded_number.h"
#include "modules/vscp/dataproc/hdp_segment_list.h"
#include "modules/vscp/dataproc/vscp_message.h"
#include "modules/vscp/transfer/carry_over_registry.h"
#include "modules/vscp/transfer/message_receive.h"
#include "modules/vscp/transfer/socket_io.h"
#include "modules/vscp/vscp_status.h"
#include "trace/trace.h"

namespace mctp {
namespace {

using namespace vscp;

constexpr const char* kProtocol = "MCTP/1.0";

// Failures are traced as "<file>(line)[code]"; message contents never are.
int Report(const char* file, int line, int code) {
  const char* base = std::strrchr(file, '/');
  platform::trace::Line("<%s>(%d)[0x%X]\n", base ? base + 1 : file, line, static_cast<unsigned>(code));
  return code;
}
#define MCTP_FAIL(code) Report(__FILE__, __LINE__, (code))

void ClearString(std::string& s) {
  // clear() alone only resets the length and would leave the characters in memory; explicit_bzero
  // is a write the compiler may not drop.
  if (!s.empty()) ::explicit_bzero(s.data(), s.size());
  s.clear();
}

int TimeoutMs(const timeval& t) {
  // Microseconds round up, so a time-out of 1 us becomes 1 ms and not 0; 2 s and 500000 us give
  // 2500. The clamp keeps a very large tv_sec within int.
  const long long ms = static_cast<long long>(t.tv_sec) * 1000 + (t.tv_usec + 999) / 1000;
  return static_cast<int>(std::clamp<long long>(ms, 0, std::numeric_limits<int>::max()));
}

// The carry-over buffer of one call's socket, removed again at the end.
class CarryOverRegistration {
 public:
  explicit CarryOverRegistration(const osadpt::TcpSocket& sock) : sock_(sock) {}
  ~CarryOverRegistration() {
    if (registered_) QZ_VSCP_Transfer_UnregisterBuffer(sock_);
  }
  int Register() {
    const int r = QZ_VSCP_Transfer_RegisterBuffer(sock_, kHeaderBufferSize);
    // Remembered so that the destructor removes a buffer only when this object's own registration
    // succeeded.
    registered_ = r == 0;
    return r;
  }

 private:
  const osadpt::TcpSocket& sock_;
  bool registered_ = false;
};

// A header value as an unsigned 32-bit number; absent gives 0, a value that
// is not a number gives nullopt.
std::optional<uint32_t> UnsignedField(const VscpMessage& msg, std::string_view name) {
  std::optional<std::string_view> value;
  if (QZ_VSCP_DataProc_Msg_GetHeadField(msg, name, &value) != 0 || !value) return 0;
  // C notation applies to the value: "16" and "0x10" both give 16, while "010" gives 8.
  const auto n = ParseUnsignedWord(*value, std::numeric_limits<uint32_t>::max());
  if (!n) return std::nullopt;
  return static_cast<uint32_t>(*n);
}

}  // namespace

// Each copy of the configuration wipes its own credentials when it goes out of scope.
MctpClientConfig::~MctpClientConfig() { Wipe(); }

void MctpClientConfig::Wipe() {
  ClearString(user);
  ClearString(password);
}

std::int32_t MctpClient::Open(const MctpClientConfig* config) {
  // An open client keeps its configuration; Close has to come before an Open with another one.
  if (open_) return kErrAlreadyOpen;
  if (config == nullptr || config->mode > 2 || config->options[0] >= 2 || config->options[1] >= 4 ||
      config->options[2] >= 2 || config->user.size() > MctpClientConfig::kMaxCredential ||
      config->password.size() > MctpClientConfig::kMaxCredential || config->timeout.tv_sec < 0 ||
      config->timeout.tv_usec < 0 || config->connect_timeout_ms < 0)
    return kErrBadArgument;
  config_ = *config;
  open_ = true;
  return kOk;
}

std::int32_t MctpClient::Close() {
  // Wiped before the assignment, which by itself may leave the old characters in the strings'
  // buffers.
  config_.Wipe();
  config_ = MctpClientConfig{};
  open_ = false;
  return kOk;
}

int BuildMctpRequest(MctpClient& client, const MctpRequest& request, const std::vector<uint8_t>& body,
                     std::string* header) {
  if (!client.is_open()) return kErrNotOpen;
  if (!header) return kErrBadArgument;
  VscpMessage msg(VscpMessageKind::Request);
  // A method "GetTime" gives the start line "REMOTE GetTime MCTP/1.0"; the token in third place is
  // what marks a request.
  QZ_VSCP_DataProc_Msg_SetStartWords(msg, "REMOTE", request.method.c_str(), kProtocol);
  const uint32_t cseq = client.NextRequestNumber();
  char version[16];
  // "%#x" writes 16 as "0x10" and 0 as plain "0"; the longest 32-bit value takes 10 characters and
  // the terminator.
  std::snprintf(version, sizeof version, "%#x", request.function_version);
  QZ_VSCP_DataProc_Msg_SetHeadField(msg, "CSeq", std::to_string(cseq));
  QZ_VSCP_DataProc_Msg_SetHeadField(msg, "Accept", "text/HDP");
  QZ_VSCP_DataProc_Msg_SetHeadField(msg, "Content-Type", "text/HDP");
  QZ_VSCP_DataProc_Msg_SetHeadField(msg, "Func-Version", version);
  // Counts the body as it is now, so the body must be complete before this call and sent
  // unchanged.
  QZ_VSCP_DataProc_Msg_SetHeadField(msg, "Content-Length", std::to_string(body.size()));
  return QZ_VSCP_DataProc_Msg_Build(msg, header);
}

int ParseMctpReply(const osadpt::TcpSocket& sock, int timeout_ms, MctpReply* reply) {
  return ParseMctpReply(sock, DeadlineIn(timeout_ms), reply);
}

int ParseMctpReply(const osadpt::TcpSocket& sock, const platform::Deadline& deadline, MctpReply* reply) {
  if (!reply) return kErrBadArgument;
  ReceivedMessage received;
  if (const int r = QZ_VSCP_Transfer_Receive(sock, deadline, &received); r != 0) return r;

  VscpMessage msg;
  if (const int r = QZ_VSCP_DataProc_Msg_Parse(received.header, received.body, kProtocol, &msg); r != 0)
    return r;
  // A message in the request form is not an answer.
  if (msg.kind != VscpMessageKind::Reply || !msg.words[1]) return kBadStartLine;
  const auto status = ParseUnsignedWord(*msg.words[1], std::numeric_limits<uint32_t>::max());
  // Status 0 is refused because it would be returned further down, where 0 means success.
  if (!status || *status == 0) return kBadStartLine;

  // From here on return_code describes the outcome even when the function returns an error; while
  // status_read is false no usable status has arrived.
  reply->status_read = true;
  reply->return_code = static_cast<uint32_t>(*status);
  if (*status == 404) {
    reply->return_code = static_cast<uint32_t>(kErrNoSuchMethod);
    return kErrNoSuchMethod;
  }
  // Any other status is both stored and returned as it came, so a reply with 500 makes the
  // function return 500.
  if (*status != 200) return static_cast<int>(*status);

  reply->added_data_length = UnsignedField(msg, "AddedData-Length").value_or(0);
  const auto return_code = UnsignedField(msg, "Return-Code");
  if (!return_code) {
    // An unreadable Return-Code must not pass for success.
    reply->return_code = static_cast<uint32_t>(kBadHeaderLine);
    return kBadHeaderLine;
  }
  // A nonzero Return-Code does not end the parse: the segments are still copied and the result can
  // be 0, so the caller has to look at return_code as well.
  reply->return_code = *return_code;

  HdpSegmentList list;
  const std::span<const uint8_t> body =
      msg.body ? std::span<const uint8_t>(*msg.body) : std::span<const uint8_t>();
  // An empty body is refused by the parser, so even a reply without segments needs its
  // "Segment-Num:0" line.
  if (const int r = QZ_VSCP_Hdp_ParserPacket(body, &list); r != 0) return r;

  const auto received_segments = static_cast<std::size_t>(list.Count());
  if (received_segments == 0 && reply->expected_segments == 0) return 0;
  // Expected segments that did not come, or a different number: nothing is copied.
  if (received_segments != reply->expected_segments) return kErrSegmentCount;
  for (std::size_t i = 0; i < received_segments; ++i) {
    const auto data = list.Segments()[i].Data();
    // The shorter length wins: for an 8-byte buffer, 12 received bytes are cut to 8, and 5 fill
    // only the first 5. The received length is not reported back. The caller must have set up
    // expected_segments entries in reply->segments.
    const auto n = std::min(reply->segments[i].length, data.size());
    if (n) std::memcpy(reply->segments[i].data, data.data(), n);
  }
  return 0;
}

int MctpCall(MctpClient& client, const MctpRequest* request, MctpReply* reply) {
  if (!request || !reply || request->method.size() > kMaxMethodName ||
      request->segment_count > kMaxSegments || reply->expected_segments > kMaxSegments) {
    return MCTP_FAIL(kErrBadArgument);
  }
  // Reset before the first step that can fail after the argument check, so results of an earlier
  // call in the same MctpReply are not taken for this one's.
  reply->status_read = false;
  reply->return_code = 0;
  reply->added_data_length = 0;
  if (!client.is_open()) return MCTP_FAIL(kErrNotOpen);

  const auto& config = client.config();
  osadpt::TcpSocket sock;  // closed when the call ends, after its carry-over buffer
  in_addr address{};
  address.s_addr = config.address;
  // Cleared so that a connect that fails without setting errno can be told apart; it is then
  // traced as ETIMEDOUT.
  errno = 0;
  // No address (0.0.0.0 would reach this machine) or the broadcast address: no device.
  const bool no_device = config.address == INADDR_ANY || config.address == INADDR_NONE;
  if (no_device || !sock.Connect(address, config.port, config.connect_timeout_ms)) {
    platform::trace::Line("Connect error :%d!\n", no_device ? EADDRNOTAVAIL : errno ? errno : ETIMEDOUT);
    return kErrConnect;
  }
  CarryOverRegistration carry(sock);
  if (const int r = carry.Register(); r != 0) return MCTP_FAIL(r);

  HdpSegmentList list;
  std::vector<uint8_t> body;
  std::string header;
  int r = 0;
  for (std::size_t i = 0; i < request->segment_count && r == 0; ++i) {
    // Copy 0 only references the caller's bytes. They need to stay valid until MakePacket has
    // copied them into body.
    r = QZ_VSCP_Hdp_AddSegment(list, request->segments[i].data, request->segments[i].length, 0);
  }
  // The body comes first because the header states its size. Without segments it still holds the
  // count line, so it is never empty.
  if (r == 0) r = QZ_VSCP_Hdp_MakePacket(list, &body);
  if (r == 0) r = BuildMctpRequest(client, *request, body, &header);
  if (r != 0) {
    platform::trace::Line("MkPacket error !\n");
    return MCTP_FAIL(r);
  }

  // One time-out for the request and the whole reply, counted from here.
  // A failed send shows up as a failed receive of the reply.
  const platform::Deadline deadline = DeadlineIn(TimeoutMs(config.timeout));
  QZ_SOCKET_SendAll(sock, deadline, header.data(), header.size());
  QZ_SOCKET_SendAll(sock, deadline, body.data(), body.size());

  // Uses the deadline the sends have already drawn on: if they took 300 ms of a 2000 ms time-out,
  // 1700 ms are left for the reply.
  r = ParseMctpReply(sock, deadline, reply);
  reply->added_data_length = 0;
  // The code may come from the receive, from parsing, or be the peer's own status.
  return r == 0 ? 0 : MCTP_FAIL(r);
}

}  // namespace mctp
