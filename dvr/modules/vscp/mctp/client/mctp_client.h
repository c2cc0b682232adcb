// The MCTP/1.0 text remote-procedure client that every device object
// carries: its configuration (device address and text-RPC port, credentials,
// options, time-outs), the open state and the request counter that numbers
// the calls of one device object; and the call itself. One call is one TCP
// connection to the device's text-RPC port: a "REMOTE <method> MCTP/1.0"
// request whose HDP body holds the request's segments, and one reply, whose
// segments are copied into the caller's buffers.
#pragma once

#include <sys/time.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "deadline/deadline.h"
#include "modules/osadpt/tcp_socket.h"

namespace mctp {

inline constexpr std::int32_t kOk = 0;
inline constexpr std::int32_t kErrConnect = -1;                                    // the connect failed
inline constexpr std::int32_t kErrSegmentCount = static_cast<std::int32_t>(0x80000002u);  // other segment count
inline constexpr std::int32_t kErrBadArgument = static_cast<std::int32_t>(0x80000005u);
inline constexpr std::int32_t kErrNotOpen = static_cast<std::int32_t>(0x80000007u);
inline constexpr std::int32_t kErrNoMemory = static_cast<std::int32_t>(0x80000009u);
inline constexpr std::int32_t kErrAlreadyOpen = static_cast<std::int32_t>(0x80000016u);
inline constexpr std::int32_t kErrNoSuchMethod = static_cast<std::int32_t>(0xA8012007u);  // status 404

struct MctpClientConfig {
  std::uint32_t mode = 0;           // 0 to 2
  std::uint32_t address = 0;        // IPv4, network byte order
  std::uint16_t port = 0;           // text-RPC port, host order
  std::string user;                 // up to kMaxCredential characters; never sent, never logged
  std::string password;
  std::uint32_t options[3] = {0, 0, 0};  // below 2, below 4, below 2
  timeval timeout{5, 0};            // a call's sends and its whole reply, from the request on
  int connect_timeout_ms = 10000;   // the library's connect time-out

  static constexpr std::size_t kMaxCredential = 128;
  ~MctpClientConfig();
  MctpClientConfig() = default;
  MctpClientConfig(const MctpClientConfig&) = default;
  MctpClientConfig& operator=(const MctpClientConfig&) = default;
  // Clears the credentials.
  void Wipe();
};

class MctpClient {
 public:
  MctpClient() = default;
  ~MctpClient() { Close(); }
  MctpClient(const MctpClient&) = delete;
  MctpClient& operator=(const MctpClient&) = delete;

  // Checks and copies the configuration and marks the client open:
  // kOk, kErrAlreadyOpen, or kErrBadArgument (no configuration, a mode or
  // option word out of range, credentials too long). Makes no connection.
  std::int32_t Open(const MctpClientConfig* config);
  // Forgets the configuration (credentials cleared) and marks the client
  // closed; always kOk.
  std::int32_t Close();

  bool is_open() const { return open_; }
  const MctpClientConfig& config() const { return config_; }
  // Numbers the calls: 0 when the client is made, never reset while it lives.
  std::uint32_t request_counter() const { return request_counter_.load(); }
  std::uint32_t NextRequestNumber() { return ++request_counter_; }

 private:
  bool open_ = false;
  MctpClientConfig config_;
  std::atomic<std::uint32_t> request_counter_{0};
};

// A request segment: bytes to send.
struct MctpSegment {
  const void* data = nullptr;
  std::size_t length = 0;
};

// Where a reply segment is copied and how many bytes fit there.
struct MctpReplyBuffer {
  void* data = nullptr;
  std::size_t length = 0;
};

inline constexpr std::size_t kMaxSegments = 16;
inline constexpr std::size_t kMaxMethodName = 127;

struct MctpRequest {
  std::string method;  // remote method name, at most kMaxMethodName characters
  std::uint32_t function_version = 16;
  std::size_t segment_count = 0;
  MctpSegment segments[kMaxSegments];
};

struct MctpReply {
  std::size_t expected_segments = 0;
  MctpReplyBuffer segments[kMaxSegments];
  std::uint32_t return_code = 0;        // the device's result, see ParseMctpReply
  std::uint32_t added_data_length = 0;  // cleared again at the end of a call
  bool status_read = false;             // a reply status line was received and understood
};

// The request header for a rendered HDP body: "REMOTE", the method,
// "MCTP/1.0", then CSeq (the next request number), Accept, Content-Type,
// Func-Version and Content-Length. kErrNotOpen when the client is closed.
int BuildMctpRequest(MctpClient& client, const MctpRequest& request, const std::vector<std::uint8_t>& body,
                     std::string* header);

// Receives and interprets the reply on sock. The status goes to
// reply->return_code (0xA8012007 for 404); for status 200 the "Return-Code"
// field does. Reply segments are copied only when their number is the
// expected one; a reply without segments is accepted only when none were
// expected. The whole reply must have come by the deadline (or within
// timeout_ms, 0: no limit), else kRecvTimedOut.
int ParseMctpReply(const osadpt::TcpSocket& sock, const platform::Deadline& deadline, MctpReply* reply);
int ParseMctpReply(const osadpt::TcpSocket& sock, int timeout_ms, MctpReply* reply);

// One remote call. kOk when a reply was received and handled (the device's
// own result is then reply->return_code); kErrConnect when the connect
// failed; otherwise the code of the step that failed. The configured
// time-out counts from the request: a reply not whole by then, however
// steadily its bytes come, gives kRecvTimedOut.
int MctpCall(MctpClient& client, const MctpRequest* request, MctpReply* reply);

}  // namespace mctp
