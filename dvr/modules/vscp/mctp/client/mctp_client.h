// The text remote-procedure client that every device object carries: its
// configuration (device address and text-RPC port, credentials, options,
// time-out), the open state and the request counter that numbers the calls
// of one device object.
#pragma once

#include <sys/time.h>

#include <cstdint>
#include <string>

namespace mctp {

inline constexpr std::int32_t kOk = 0;
inline constexpr std::int32_t kErrBadArgument = static_cast<std::int32_t>(0x80000005u);
inline constexpr std::int32_t kErrAlreadyOpen = static_cast<std::int32_t>(0x80000016u);

struct MctpClientConfig {
  std::uint32_t mode = 0;           // 0 to 2
  std::uint32_t address = 0;        // IPv4, network byte order
  std::uint16_t port = 0;           // text-RPC port, host order
  std::string user;                 // up to kMaxCredential characters
  std::string password;
  std::uint32_t options[3] = {0, 0, 0};  // below 2, below 4, below 2
  timeval timeout{5, 0};            // wait before every send and receive of a call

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
  std::uint32_t request_counter() const { return request_counter_; }
  std::uint32_t NextRequestNumber() { return ++request_counter_; }

 private:
  bool open_ = false;
  MctpClientConfig config_;
  std::uint32_t request_counter_ = 0;
};

}  // namespace mctp
